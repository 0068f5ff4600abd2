#include "text_lock.h"

namespace pvw::text {

std::unique_lock<std::mutex> EngineLock() {
    // Never destroyed: hosts may draw text from their own static destructors.
    static std::mutex* const mutex = new std::mutex;
    return std::unique_lock<std::mutex>(*mutex);
}

}  // namespace pvw::text
