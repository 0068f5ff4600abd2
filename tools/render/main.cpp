// pvw-render: a host for the preview plug-in on the command line. It does what a printer driver's
// settings dialog does (load the plug-in, make one preview object, hand it the settings and a
// device context with a bitmap selected) and writes the bitmap as a PNG file.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/host/program_folder.h"
#include "tools/host/setting_check.h"
#include "tools/host/text_encoding.h"
#include "tools/render/png_output.h"
#include "tools/render/render_arguments.h"
#include "tools/render/render_error.h"
#include "tools/render/rendering.h"
#include "tools/render/user_locale.h"

namespace {

#if defined(_WIN32)
constexpr const char* kPluginFile = "pvwpreview.dll";
#else
constexpr const char* kPluginFile = "libpvwpreview.so";
#endif

// The plug-in in the folder of the running executable.
std::string DefaultPluginPath() { return pvw::host::ProgramFolder() + kPluginFile; }

int Run(const std::vector<std::string>& arguments) {
    using namespace pvw::render;
    RenderOptions options = ParseArguments(arguments, std::cin);
    if (options.help) {
        std::cout << HelpText();
        return 0;
    }
    if (options.settings.empty()) options.settings = DefaultSettings();

    std::optional<GalleryLayout> layout;
    if (options.gallery) {
        layout = MakeGalleryLayout(*options.gallery, options.image);
        CheckPictureSize(layout->TotalWidth(), layout->TotalHeight(), options.zoom);
    } else {
        CheckPictureSize(options.image.width, options.image.height, options.zoom);
    }

    // The check reads the document sizes as the paint on this thread will: after the user is set.
    UseUserLocale(options.uiLanguage, options.locale);
    const std::vector<std::string> warnings = layout ? GalleryWarnings(*layout, options.settings)
                                                     : pvw::host::SettingWarnings(options.settings);
    for (const std::string& warning : warnings) {
        std::cerr << "pvw-render: warning: " << warning << '\n';
    }
    if (options.strict && !warnings.empty()) return static_cast<int>(ExitStatus::Usage);

    const pvw::host::PluginLibrary library(options.plugin.value_or(DefaultPluginPath()));
    std::unique_ptr<pvw::host::HostBitmap> picture =
        layout ? RenderGallery(library, *layout, options.settings)
               : RenderPreview(library, options.image, options.settings);
    WritePng(*picture, options.zoom, options.output);
    return 0;
}

}  // namespace

namespace {

int RunReporting(const std::vector<std::string>& arguments) {
    try {
        return Run(arguments);
    } catch (const pvw::render::RenderError& error) {
        std::cerr << "pvw-render: " << error.what() << '\n';
        return static_cast<int>(error.status());
    } catch (const pvw::host::PluginError& error) {
        std::cerr << "pvw-render: " << error.what() << '\n';
        return static_cast<int>(pvw::render::ExitStatus::PluginUnusable);
    } catch (const pvw::host::HostBitmapError& error) {
        std::cerr << "pvw-render: " << error.what() << '\n';
        return static_cast<int>(pvw::render::ExitStatus::HostFailure);
    } catch (const std::exception& error) {
        std::cerr << "pvw-render: " << error.what() << '\n';
        return static_cast<int>(pvw::render::ExitStatus::HostFailure);
    }
}

}  // namespace

#if defined(_WIN32)
// Windows hands a narrow main its arguments in the ANSI code page, which cannot hold every
// character of a setting; the wide ones are converted to UTF-8, which the rest of the tool reads.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::size_t errorOffset = 0;
        const std::optional<std::string> argument = pvw::host::Utf16ToUtf8(argv[i], errorOffset);
        if (!argument) {
            std::cerr << "pvw-render: argument " << i << " is not valid UTF-16 (code unit "
                      << errorOffset + 1 << ")\n";
            return static_cast<int>(pvw::render::ExitStatus::Usage);
        }
        arguments.push_back(*argument);
    }
    return RunReporting(arguments);
}
#else
int main(int argc, char** argv) {
    return RunReporting(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
