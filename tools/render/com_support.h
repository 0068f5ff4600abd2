// COM as the Windows tools use it for the Windows Imaging Component: interfaces released when they
// go out of scope, COM started for the calling thread for as long as it is needed, and a failed
// step named with its HRESULT. Windows only.
#ifndef PVW_TOOLS_RENDER_COM_SUPPORT_H
#define PVW_TOOLS_RENDER_COM_SUPPORT_H

#include <objbase.h>

#include <cstdio>
#include <string>

namespace pvw::render {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComOwner {
  public:
    ComOwner() = default;
    ~ComOwner() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComOwner(const ComOwner&) = delete;
    ComOwner& operator=(const ComOwner&) = delete;

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface** out() { return &pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

// COM for this thread while the session lasts. A thread already in another apartment keeps it;
// COM is usable there all the same.
class ComSession {
  public:
    ComSession() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComSession() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

// "STEP failed (HRESULT 0x........)", one line.
inline std::string ComFailure(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lx)", step,
                  static_cast<unsigned long>(result));
    return text;
}

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_COM_SUPPORT_H
