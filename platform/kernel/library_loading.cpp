// Libraries loaded at run time: LoadLibraryW, GetProcAddress, FreeLibrary and GetModuleFileNameW
// over the dynamic loader, and the DllMain calls a module with a module entry gets from them: the
// process attach once dlopen has run its static initialisers, the detach before dlclose runs its
// static destructors. A module handle is the library's load base, as on Windows and as the module
// entry and DisableThreadLibraryCalls know it; the loader's own handle is found again from it when
// needed.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <pvw_module.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unicode/utf8.h"

namespace {

// File names on this system are UTF-8 bytes. A name with an unpaired surrogate names no file.
bool ToFileName(LPCWSTR text, std::string& out) {
    for (const WCHAR* unit = text; *unit != 0; ++unit) {
        char32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (unit[1] < 0xDC00 || unit[1] > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (unit[1] - 0xDC00);
            ++unit;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        pvw::unicode::AppendUtf8(out, code);
    }
    return true;
}

// A file name's bytes as UTF-16; a byte that starts no well-formed UTF-8 sequence becomes U+FFFD.
std::u16string FromFileName(const std::string& name) {
    std::u16string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
            if ((byte & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (length == 0 || code < smallest || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// The load base of a library the loader has open, found through its dynamic section, which lies
// inside the library's mapping.
HMODULE BaseOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) {
        return nullptr;
    }
    Dl_info info{};
    if (dladdr(map->l_ld, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// The loader's handle of a loaded module, taking one more reference to it; null when module is not
// the load base of a loaded library.
void* OpenLoaded(HMODULE module) {
    Dl_info info{};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fbase != module ||
        info.dli_fname == nullptr) {
        return nullptr;
    }
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr && BaseOf(handle) != module) {
        dlclose(handle);
        return nullptr;
    }
    return handle;
}

// Why a library could not be loaded, in the codes Windows gives: the file (or a library it needs)
// is missing, an import of it cannot be resolved, or it is no library of this system. The loader
// says which only in its message.
DWORD LoadFailure(const char* reason) {
    if (reason != nullptr) {
        if (std::strstr(reason, "cannot open shared object file") != nullptr) {
            return ERROR_MOD_NOT_FOUND;
        }
        if (std::strstr(reason, "undefined symbol") != nullptr) return ERROR_PROC_NOT_FOUND;
    }
    return ERROR_BAD_EXE_FORMAT;
}

}  // namespace

// ---- Modules with a module entry ----------------------------------------------------------------
//
// Each one hands over its record while dlopen runs its initialisers; the first LoadLibraryW
// reference attaches it once dlopen has returned, and the FreeLibrary that frees the last one
// detaches it before dlclose. The loader lock makes a load that finds the module attaching wait
// for the attach, as Windows' loader lock does; it is recursive, since a DllMain may load or free
// a library on the same thread. The record lock guards the list alone and is held over no call,
// for the module entry takes it from inside dlopen and dlclose, where the dynamic loader's own lock
// is held.
namespace {

constinit pthread_mutex_t loaderLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
constinit pthread_mutex_t recordLock = PTHREAD_MUTEX_INITIALIZER;
constinit PvwModuleRecord* records = nullptr;
constinit bool processExiting = false;  // atomic: set by the C library's exit

// The C library's exit runs the exit functions in the reverse order of their registration; the
// libraries' finalisers (the module entries' among them) run in the one that main's start-up
// registered. Registered when a module is first attached, from a running program, this one runs
// before that. (A library registered at its own load runs after it, so this is not done at the
// layer's load.)
void NoteProcessExit() { __atomic_store_n(&processExiting, true, __ATOMIC_RELEASE); }
void WatchForProcessExit() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { std::atexit(NoteProcessExit); });
}

// Windows documents the reserved argument of a detach only as not null when the process is
// exiting.
LPVOID const kProcessExiting = reinterpret_cast<LPVOID>(1);

PvwModuleRecord* RecordOf(HMODULE module) {
    pthread_mutex_lock(&recordLock);
    PvwModuleRecord* found = records;
    while (found != nullptr && found->module != module) found = found->next;
    pthread_mutex_unlock(&recordLock);
    return found;
}

// What a DLL gets at load: the fault handlers in place, then DllMain on the loading thread. A
// refused attach is answered with DLL_PROCESS_DETACH at once, as Windows answers it.
bool Attach(PvwModuleRecord& record) {
    PvwAttachModule(record.module);
    if (record.entry == nullptr || record.entry(record.module, DLL_PROCESS_ATTACH, nullptr)) {
        return true;
    }
    record.entry(record.module, DLL_PROCESS_DETACH, nullptr);
    PvwDetachModule(record.module);
    return false;
}

void Detach(PvwModuleRecord& record, LPVOID reserved) {
    if (record.entry != nullptr) record.entry(record.module, DLL_PROCESS_DETACH, reserved);
    PvwDetachModule(record.module);
}

// Takes one LoadLibraryW reference; the first attaches the module. False when DllMain refused.
bool TakeLoadReference(HMODULE module) {
    pthread_mutex_lock(&loaderLock);
    bool accepted = true;
    if (PvwModuleRecord* record = RecordOf(module); record != nullptr) {
        pthread_mutex_lock(&recordLock);
        const bool first = record->loadReferences++ == 0;
        pthread_mutex_unlock(&recordLock);
        if (first) {
            WatchForProcessExit();
            accepted = Attach(*record);
            pthread_mutex_lock(&recordLock);
            if (accepted) {
                record->attached = TRUE;
            } else {
                record->loadReferences = 0;
            }
            pthread_mutex_unlock(&recordLock);
        }
    }
    pthread_mutex_unlock(&loaderLock);
    return accepted;
}

// Gives one back; the last detaches the module. A module opened with plain dlopen has none to give.
void DropLoadReference(HMODULE module) {
    pthread_mutex_lock(&loaderLock);
    if (PvwModuleRecord* record = RecordOf(module); record != nullptr) {
        pthread_mutex_lock(&recordLock);
        const bool last =
            record->loadReferences != 0 && --record->loadReferences == 0 && record->attached;
        if (last) record->attached = FALSE;
        pthread_mutex_unlock(&recordLock);
        if (last) Detach(*record, nullptr);
    }
    pthread_mutex_unlock(&loaderLock);
}

}  // namespace

PVW_EXTERN_C void WINAPI PvwModuleLoaded(PvwModuleRecord* record) {
    if (record == nullptr) return;
    record->loadReferences = 0;
    record->attached = FALSE;
    pthread_mutex_lock(&recordLock);
    record->next = records;
    records = record;
    pthread_mutex_unlock(&recordLock);
}

PVW_EXTERN_C void WINAPI PvwModuleUnloading(PvwModuleRecord* record) {
    if (record == nullptr) return;
    pthread_mutex_lock(&recordLock);
    const bool attached = record->attached;
    record->attached = FALSE;
    record->loadReferences = 0;
    pthread_mutex_unlock(&recordLock);
    if (attached) {
        Detach(*record,
               __atomic_load_n(&processExiting, __ATOMIC_ACQUIRE) ? kProcessExiting : nullptr);
    }
    // The record lies in the module's memory, which goes next.
    pthread_mutex_lock(&recordLock);
    for (PvwModuleRecord** link = &records; *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    pthread_mutex_unlock(&recordLock);
}

PVW_EXTERN_C HMODULE WINAPI LoadLibraryW(LPCWSTR file) {
    std::string name;
    if (file == nullptr || *file == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ToFileName(file, name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A name without a folder is searched for as the loader searches, like a DLL's name. dlopen
    // runs the library's initialisers, its module entry's among them, which records it.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(LoadFailure(dlerror()));
        return nullptr;
    }
    const HMODULE module = BaseOf(handle);
    if (module == nullptr) {
        dlclose(handle);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // Windows takes a module whose DllMain refused the attach out again, and the load fails.
    if (!TakeLoadReference(module)) {
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

PVW_EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    // An ordinal is a small number in the place of the name's pointer; libraries here have none.
    if (name == nullptr || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* handle = OpenLoaded(module);
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle, name);
    // dlsym also searches the libraries this one depends on; an export is the module's own.
    Dl_info info{};
    if (address != nullptr && (dladdr(address, &info) == 0 || info.dli_fbase != module)) {
        address = nullptr;
    }
    dlclose(handle);
    if (address == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

PVW_EXTERN_C BOOL WINAPI FreeLibrary(HMODULE module) {
    void* handle = OpenLoaded(module);
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The module's DllMain runs while its code is still mapped; dlclose then runs its static
    // destructors.
    DropLoadReference(module);
    dlclose(handle);  // the reference OpenLoaded took
    if (dlclose(handle) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

PVW_EXTERN_C DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR file, DWORD size) {
    std::string path;
    if (module == nullptr) {
        std::string link(256, '\0');
        for (;;) {
            const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
            if (length < 0) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            if (static_cast<std::size_t>(length) < link.size()) {
                path.assign(link.data(), static_cast<std::size_t>(length));
                break;
            }
            link.resize(link.size() * 2);
        }
    } else {
        void* handle = OpenLoaded(module);
        Dl_info info{};
        char origin[PATH_MAX + 1] = {};
        const bool named = handle != nullptr && dladdr(module, &info) != 0 &&
                           info.dli_fname != nullptr && *info.dli_fname != '\0' &&
                           dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0;
        if (handle != nullptr) dlclose(handle);
        if (!named) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // The loader keeps the name it was given, which may be relative to the folder that was
        // current then; the origin is the folder it was found in, made absolute at load time.
        // Windows answers with the full path.
        const char* slash = std::strrchr(info.dli_fname, '/');
        path = std::string(origin) + "/" + (slash != nullptr ? slash + 1 : info.dli_fname);
        if (char* full = realpath(path.c_str(), nullptr); full != nullptr) {
            path = full;
            std::free(full);
        }
    }
    const std::u16string name = FromFileName(path);
    if (file == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::copy(name.begin(), name.end(), file);
        file[name.size()] = 0;
        return static_cast<DWORD>(name.size());
    }
    // Cut to the buffer with its NUL, as Windows does, and say so.
    std::copy(name.begin(), name.begin() + (size - 1), file);
    file[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
