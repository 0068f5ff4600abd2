/*
 * Runs queued jobs on one thread that also loads and releases the plug-in. The constructor waits
 * until loading has succeeded or failed; Post then feeds the queue and Work empties it, with
 * mutex_ guarding both jobs_ and stopping_.
 */
#include "tools/studio/painter.h"

#include <exception>
#include <memory>

namespace pvw::studio {

Painter::Painter(const std::string& pluginPath) : pluginPath_(pluginPath) {
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    thread_ = std::thread([this, &started] { Work(started); });
    try {
        ready.get();
    } catch (...) {
        // Joined before rethrowing, because destroying a joinable std::thread terminates the
        // program and ~Painter does not run after a failed constructor.
        thread_.join();
        throw;
    }
}

Painter::~Painter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Painter::Post(std::function<void(PaintingContext&)> job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Painter::Work(std::promise<void>& started) {
    std::unique_ptr<host::PluginLibrary> library;
    std::unique_ptr<host::PreviewObject> object;
    try {
        library = std::make_unique<host::PluginLibrary>(pluginPath_);
        object = std::make_unique<host::PreviewObject>(*library);
    } catch (...) {
        // The object goes before the library it was made from.
        object.reset();
        library.reset();
        started.set_exception(std::current_exception());
        return;
    }
    started.set_value();

    PaintingContext context{*library, *object};
    for (;;) {
        std::function<void(PaintingContext&)> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, and nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so Post can queue more meanwhile.
        job(context);  // a packaged task: what it throws goes to its future
    }
}

}  // namespace pvw::studio
