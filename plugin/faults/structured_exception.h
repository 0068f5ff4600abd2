// Hardware faults (Windows structured exceptions) turned into members of the standard exception
// family, so that the plug-in's ordinary handlers contain them and the host's user interface
// survives a fault inside a paint.
#ifndef PVW_PLUGIN_FAULTS_STRUCTURED_EXCEPTION_H
#define PVW_PLUGIN_FAULTS_STRUCTURED_EXCEPTION_H

#include <windows.h>

#include <exception>
#include <string>

class structured_exception : public std::exception {
  public:
    explicit structured_exception(const EXCEPTION_POINTERS* pointers);
    structured_exception(const structured_exception&) = default;
    structured_exception& operator=(const structured_exception&) = default;
    ~structured_exception() override = default;

    const char* what() const noexcept override;

    // Where the fault happened: for an access violation the faulting instruction, not the data
    // address it reached for.
    void* address;
    // "unspecified Structured Exception0x<code in lower-case hex>\n".
    std::string message;
};

class access_violation : public structured_exception {
  public:
    explicit access_violation(const EXCEPTION_POINTERS* pointers);
    const char* what() const noexcept override;
};

class divide_by_zero : public structured_exception {
  public:
    explicit divide_by_zero(const EXCEPTION_POINTERS* pointers);
    const char* what() const noexcept override;
};

// The translator in the form the runtime's _set_se_translator expects. Always throws.
[[noreturn]] void __cdecl TranslateStructuredException(unsigned int code,
                                                       EXCEPTION_POINTERS* pointers);

#endif  // PVW_PLUGIN_FAULTS_STRUCTURED_EXCEPTION_H
