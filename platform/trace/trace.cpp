// The call record and the failure injection. All state is behind one mutex, taken only by calls
// made while the trace is engaged; a traced function pays one relaxed load otherwise.
#include "trace/trace.h"

#include <dlfcn.h>
#include <pvw_trace.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "unicode/utf8.h"

namespace pvw::trace {

// Only a hint that there may be work: it is stored under the mutex but read without it, so the
// Call constructor looks at the real state again once it holds the lock.
std::atomic<bool> engaged{false};

namespace {

// The functions whose failure a test can ask for: those whose traced entry knows how Windows fails
// them.
constexpr const char* kInjectable[] = {
    "BitBlt",
    "CreateCompatibleBitmap",
    "CreateCompatibleDC",
    "CreateFontIndirectW",
    "CreatePen",
    "CreateRectRgn",
    "CreateSolidBrush",
    "EnumFontFamiliesExW",
    "ExtTextOutW",
    "GetCharacterPlacementW",
    "GetDC",
    "GetLocaleInfoW",
    "GetObjectW",
    "GetTextExtentPointI",
    "SelectObject",
    "SelectClipRgn",
    "DeleteObject",
    "DeleteDC",
    "Rectangle",
    "SetTextColor",
    "SetBkMode",
    "DisableThreadLibraryCalls",
};

// The next skip calls pass, then count calls fail. A stored count is at least 1, because a request
// with count 0 removes the entry instead.
struct Injection {
    UINT skip = 0;
    UINT count = 0;
};

// Part of the label key, so that a handle and a function address with the same numeric value get
// separate labels.
enum class LabelClass { Handle, Code };

// The label maps live as long as one record, while the injections are independent of recording and
// survive the start and end of a record. The transparent std::less<> lets a name be looked up as a
// string_view without allocating a string.
struct State {
    std::mutex mutex;
    bool recording = false;
    std::thread::id thread;
    UINT scope = PVW_TRACE_MODULE_CALLS;
    std::string record;
    size_t lostLines = 0;
    std::map<std::pair<LabelClass, uintptr_t>, std::string> labels;
    std::map<std::string, unsigned, std::less<>> ordinals;  // per label kind
    std::map<std::string, Injection, std::less<>> injections;
};

// Never destroyed: a host may still call the layer from its own static destructors.
State& TheState() {
    // Placement new into static storage registers no destructor to run at exit, and the
    // function-local static makes the construction happen once even when threads race here.
    alignas(State) static unsigned char storage[sizeof(State)];
    static State* const state = new (storage) State;
    return *state;
}

// Calls of the layer made from inside a traced call are the layer's own work.
constinit thread_local int callDepth = 0;

// Caller holds the mutex.
void UpdateEngaged(const State& state) {
    // Must run after each change to recording or injections; otherwise traced functions would go
    // on skipping, or needlessly making, their Call.
    engaged.store(state.recording || !state.injections.empty(), std::memory_order_relaxed);
}

// Caller holds the mutex. True when this call is one of those asked to fail.
bool ConsumeInjection(State& state, const char* function) {
    if (state.injections.empty()) return false;
    const auto found = state.injections.find(std::string_view(function));
    if (found == state.injections.end()) return false;
    Injection& injection = found->second;
    // With skip 2 and count 1, the first two calls only lower skip, the third brings count to 0
    // and fails, and the entry is gone before the fourth.
    if (injection.skip > 0) {
        --injection.skip;
        return false;
    }
    if (--injection.count == 0) {
        state.injections.erase(found);
        UpdateEngaged(state);
    }
    return true;
}

// Caller holds the mutex. The label of a value, made the first time it is seen.
std::string Label(State& state, LabelClass labelClass, uintptr_t value, const std::string& kind) {
    // A value keeps its first label until the next PvwTraceBegin, even if the handle is later
    // reused for an object of another kind.
    auto [slot, added] = state.labels.try_emplace({labelClass, value});
    if (!added) return slot->second;
    // Stock objects already have a name of their own; others are numbered per kind in order of
    // appearance, such as pen1, pen2, font1.
    if (kind.rfind("stock:", 0) == 0) {
        slot->second = kind;
    } else {
        const unsigned ordinal = ++state.ordinals[kind];
        slot->second = kind + std::to_string(ordinal);
    }
    return slot->second;
}

std::string Basename(const char* path) {
    if (path == nullptr) return "?";
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

}  // namespace

// Only the outermost call on a thread goes past the depth test, so nested calls use up neither
// skip nor count. Injection applies to calls from any thread, recording only to the thread that
// began the record.
Call::Call(const char* function) noexcept : function_(function) {
    if (callDepth++ > 0) {
        nested_ = true;
        return;
    }
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    injected_ = ConsumeInjection(state, function);
    recording_ = state.recording && state.thread == std::this_thread::get_id() &&
                 (state.scope == PVW_TRACE_ALL_CALLS || InsidePluginCall());
}

// The depth is lowered before any return, to balance the constructor's increment for nested and
// unrecorded calls too. Lines are appended as calls end, so calls made from a callback come before
// the call that ran it.
Call::~Call() {
    --callDepth;
    if (!recording_) return;
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // The record may have been ended since the constructor decided to record this call.
    if (!state.recording) return;
    try {
        state.record.append(function_).append(text_);
        if (injected_) state.record.append(" [injected]");
        state.record += '\n';
    } catch (...) {
        ++state.lostLines;
    }
}

void Call::Add(const char* format, ...) noexcept {
    if (!recording_) return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    try {
        // vsnprintf returns the length the full text would have had, so a 1500-character result
        // must be cut to the 1023 characters that line really holds.
        text_.append(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
    } catch (...) {
    }
}

std::string Call::Handle(const void* handle) noexcept {
    if (!recording_) return {};
    try {
        if (handle == nullptr) return "null";
        // Classified before the record's lock is taken: the kind comes from the GDI table.
        std::string kind = HandleKind(handle);
        // Dead handles are numbered like a kind of their own, invalid1, invalid2, so the record
        // still shows whether two calls used the same one.
        if (kind.empty()) kind = "invalid";
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        return Label(state, LabelClass::Handle, reinterpret_cast<uintptr_t>(handle), kind);
    } catch (...) {
        return "?";
    }
}

std::string Call::Code(const void* address) noexcept {
    if (!recording_) return {};
    try {
        if (address == nullptr) return "null";
        Dl_info info{};
        const std::string module =
            dladdr(address, &info) != 0 ? Basename(info.dli_fname) : std::string("?");
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        return Label(state, LabelClass::Code, reinterpret_cast<uintptr_t>(address), "fn") + "@" +
               module;
    } catch (...) {
        return "?";
    }
}

std::string Call::Module(const void* module) noexcept {
    try {
        if (module == nullptr) return "null";
        Dl_info info{};
        // A module handle is its load base.
        if (dladdr(module, &info) == 0 || info.dli_fbase != module) return "invalid";
        return "module:" + Basename(info.dli_fname);
    } catch (...) {
        return "?";
    }
}

// Uses no shared state and takes no lock. Quotes and backslashes are escaped, so the closing quote
// of a label can be told from one in the text.
std::string Call::Utf8(const WCHAR* text, size_t length) noexcept {
    try {
        if (text == nullptr) return "null";
        std::string out = "\"";
        for (size_t i = 0; i < length; ++i) {
            char32_t code = text[i];
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            if (code == u'"' || code == u'\\') out += '\\';
            pvw::unicode::AppendUtf8(out, code);
        }
        return out + "\"";
    } catch (...) {
        return "?";
    }
}

std::string Call::Utf8(const WCHAR* text) noexcept {
    size_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0) ++length;
    }
    return Utf8(text, length);
}

// Setting the depth to 0 makes a call from the callback outermost again. The saved depth has to be
// restored before the enclosing Call ends: its destructor then takes 1 back to 0, where without
// the restore it would reach -1.
CallbackScope::CallbackScope() noexcept : saved_(callDepth) { callDepth = 0; }
CallbackScope::~CallbackScope() { callDepth = saved_; }

}  // namespace pvw::trace

using pvw::trace::TheState;

// Discards an earlier record, finished or not, and makes the calling thread the recorded one. A
// scope other than PVW_TRACE_ALL_CALLS is taken as PVW_TRACE_MODULE_CALLS.
PVW_EXTERN_C void WINAPI PvwTraceBegin(UINT scope) {
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.record.clear();
    state.labels.clear();
    state.ordinals.clear();
    state.lostLines = 0;
    state.scope = scope == PVW_TRACE_ALL_CALLS ? PVW_TRACE_ALL_CALLS : PVW_TRACE_MODULE_CALLS;
    state.thread = std::this_thread::get_id();
    state.recording = true;
    pvw::trace::UpdateEngaged(state);
}

// Returns the size needed including the NUL, so an empty record gives 1. Nothing is copied when
// the buffer is null or too small, but the record stays until the next PvwTraceBegin, so a caller
// can ask for the size first and call again with a large enough buffer.
PVW_EXTERN_C UINT WINAPI PvwTraceEnd(char* buffer, UINT size) {
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.recording = false;
    pvw::trace::UpdateEngaged(state);
    if (state.lostLines != 0) {
        try {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "<" + std::string.
            const std::string count = std::to_string(state.lostLines);
            state.record.append("<").append(count).append(" lines lost: out of memory>\n");
            // Cleared so that a second call for the same record does not append the notice again
            // and outgrow the size just returned.
            state.lostLines = 0;
        } catch (...) {
        }
    }
    const size_t needed = state.record.size() + 1;
    if (buffer != nullptr && needed <= size) std::memcpy(buffer, state.record.c_str(), needed);
    return static_cast<UINT>(needed);
}

// Accepts only names in kInjectable, and returns FALSE for others or when memory runs out.
PVW_EXTERN_C BOOL WINAPI PvwInjectFailure(const char* functionName, UINT skip, UINT count) {
    if (functionName == nullptr) return FALSE;
    bool known = false;
    for (const char* name : pvw::trace::kInjectable)
        known = known || std::strcmp(name, functionName) == 0;
    if (!known) return FALSE;
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    try {
        // A count of 0 cancels the pending request. It must not be stored, because the decrement
        // in ConsumeInjection would wrap around and keep the failures coming.
        if (count == 0) {
            if (const auto found = state.injections.find(std::string_view(functionName));
                found != state.injections.end()) {
                state.injections.erase(found);
            }
        } else {
            // A new request replaces the pending one for that function; the counts are not added
            // up.
            state.injections.insert_or_assign(functionName, pvw::trace::Injection{skip, count});
        }
    } catch (...) {
        return FALSE;
    }
    pvw::trace::UpdateEngaged(state);
    return TRUE;
}

// Leaves a running record alone, so engaged stays true while one is being made.
PVW_EXTERN_C void WINAPI PvwClearInjectedFailures(void) {
    auto& state = TheState();
    std::lock_guard lock(state.mutex);
    state.injections.clear();
    pvw::trace::UpdateEngaged(state);
}
