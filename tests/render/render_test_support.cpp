/*
 * Supports tests that run a program as a separate process and check what it printed and drew. One
 * part starts a child with its three standard streams on pipes and returns its output, error text
 * and exit status. Another gives a test a temporary folder that lasts as long as its object. The
 * picture readers turn a PNG file or an in-memory bitmap into the same row-by-row 0xRRGGBB layout,
 * so that the two can be compared directly.
 */
#include "tests/render/render_test_support.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pvw::render::test {

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standardInput) {
    int input[2], output[2], error[2];
    // Close-on-exec keeps the original descriptors out of the child, which gets only the copies on
    // 0, 1 and 2. If it inherited the write end of its own input, it would never see end of file
    // there.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not change again before the spawn.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. While it held a write end of the output or error pipe,
    // reading that pipe could never reach end of file.
    close(input[0]);
    close(output[1]);
    close(error[1]);
    if (spawned != 0) {
        close(input[1]);
        close(output[0]);
        close(error[0]);
        throw std::runtime_error("cannot run " + program);
    }

    // Feed and drain at once, so that neither side blocks on a full pipe.
    RunResult result;
    std::size_t written = 0;
    int inputFd = input[1];
    // With nothing to send, the input closes at once and the child reads end of file.
    if (standardInput.empty()) {
        close(inputFd);
        inputFd = -1;
    }
    bool outputOpen = true, errorOpen = true;
    while (outputOpen || errorOpen) {
        pollfd fds[3] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
        if (poll(fds, inputFd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[65536];
        for (int k = 0; k < 2; ++k) {
            // A hang-up sets revents too, so the read still runs, returns 0 and ends that stream.
            if (fds[k].revents == 0) continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? result.standardOutput : result.standardError).append(buffer, n);
            } else {
                (k == 0 ? outputOpen : errorOpen) = false;
            }
        }
        if (inputFd >= 0 && fds[2].revents != 0) {
            const ssize_t n =
                write(inputFd, standardInput.data() + written, standardInput.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // Closing after the last byte tells the child its input is complete. A failed write
            // also ends the feeding, while the output is still drained.
            if (n <= 0 || written == standardInput.size()) {
                close(inputFd);
                inputFd = -1;
            }
        }
    }
    if (inputFd >= 0) close(inputFd);
    close(output[0]);
    close(error[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives 3; a child killed by a signal gives -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
    // afterwards holds the folder's real name.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/pvw-render-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// libpng requires that an error handler never returns; this one jumps back to the setjmp in
// DecodePng, which frees the structs and returns false.
void OnReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnReadWarning(png_structp, png_const_charp) {}

// Only plain C data lives in this frame after setjmp.
bool DecodePng(std::FILE* file, Picture& picture, std::vector<unsigned char>& row) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnReadError, OnReadWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    // The loop below reads each row once with one byte per channel, so 16-bit, palette, grey and
    // interlaced images are refused.
    if (png_get_bit_depth(png, info) != 8 ||
        (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    row.resize(static_cast<std::size_t>(picture.width) * channels);
    for (int y = 0; y < picture.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p = &row[static_cast<std::size_t>(x) * channels];
            // Bytes 200, 100, 50 become 0xC86432; an alpha byte is dropped.
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    }
    // Reads on to the end of the file's chunks, so an error after the last row still makes the
    // result false.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    picture = Picture{};
    // Owned here because a longjmp out of DecodePng would skip the destructor of a vector living
    // there.
    std::vector<unsigned char> row;
    const bool read = DecodePng(file, picture, row);
    std::fclose(file);
    return read;
}

Picture PictureOf(const host::HostBitmap& bitmap) {
    Picture picture{bitmap.width(), bitmap.height(), {}};
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // A COLORREF keeps red in its lowest byte, so the channels are reordered: RGB(200,
            // 100, 50) is 0x3264C8 and is stored as 0xC86432.
            const COLORREF color = bitmap.At(x, y);
            picture.pixels.push_back(static_cast<uint32_t>(GetRValue(color)) << 16 |
                                     static_cast<uint32_t>(GetGValue(color)) << 8 |
                                     GetBValue(color));
        }
    }
    return picture;
}

// True only if the file can be opened for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
}

}  // namespace pvw::render::test
