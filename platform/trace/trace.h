// The call record and the failure injection behind pvw_trace.h, as the traced functions of the
// layer use them. Each traced function tests Engaged() first: while no test records or injects,
// that one relaxed load is all it costs. Internal to the platform library.
#ifndef PVW_PLATFORM_TRACE_TRACE_H
#define PVW_PLATFORM_TRACE_TRACE_H

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace pvw::trace {

// True while a record is being made or a failure is pending for some function.
extern std::atomic<bool> engaged;
inline bool Engaged() noexcept { return engaged.load(std::memory_order_relaxed); }

// One traced call, made only when Engaged(). At construction it decides whether this call fails on
// purpose and whether it is recorded; the text added meanwhile becomes one line of the record when
// it ends. A call made by the layer from inside another traced call is neither recorded nor
// counted: it is the layer's own work, not the caller's. Nothing here throws: a line that cannot be
// stored is counted as lost and the record says so.
class Call {
  public:
    explicit Call(const char* function) noexcept;
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool injected() const { return injected_; }
    bool recording() const { return recording_; }

    // Appends printf-formatted text to the line (after the function's name).
    void Add(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
    // Labels of the record. Empty when the call is not recorded.
    std::string Handle(const void* handle) noexcept;         // a GDI handle
    std::string Code(const void* address) noexcept;          // a function pointer: fn1@libname.so
    static std::string Module(const void* module) noexcept;  // module:libname.so
    static std::string Utf8(const WCHAR* text, size_t length) noexcept;  // quoted
    static std::string Utf8(const WCHAR* text) noexcept;                 // up to its NUL, quoted

  private:
    const char* function_;
    bool injected_ = false;
    bool recording_ = false;
    bool nested_ = false;
    std::string text_;
};

// Lets the plug-in's callbacks, run from inside a traced call (font enumeration), be traced as the
// plug-in's own calls again for the callback's duration.
class CallbackScope {
  public:
    CallbackScope() noexcept;
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

  private:
    int saved_;
};

// The label prefix of a GDI handle's kind ("dc", "memdc", "bmp", "pen", "brush", "font", "rgn"),
// "stock:NAME" for a stock object, or empty for a handle that names no live object. Takes the GDI
// table lock; never called with it held. Defined by the gdi layer, which owns the handle table.
std::string HandleKind(const void* handle);

// Whether the calling thread runs inside a plug-in call, for the scope of calls made inside the
// plug-in. Defined by the runtime layer, which answers the same question for its fault handler.
bool InsidePluginCall();

}  // namespace pvw::trace

#endif  // PVW_PLATFORM_TRACE_TRACE_H
