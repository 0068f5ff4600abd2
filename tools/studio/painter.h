// The one thread on which pvw-studio paints. It loads the plug-in, so that the fault translator the
// plug-in installs when it is loaded covers every paint, and keeps one preview object for all
// single previews, as a settings dialog keeps one for all its repaints. Jobs run one at a time in
// the order they come: the plug-in allows no object on two threads at once, and the server's
// request threads never touch one.
#ifndef PVW_TOOLS_STUDIO_PAINTER_H
#define PVW_TOOLS_STUDIO_PAINTER_H

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/host/plugin_library.h"

namespace pvw::studio {

// What a job may use, on the painting thread only.
struct PaintingContext {
    const host::PluginLibrary& library;
    const host::PreviewObject& object;
};

class Painter {
  public:
    // Starts the thread and loads the plug-in there. Throws the PluginError of a plug-in that
    // cannot be loaded or makes no object; the thread is gone by then.
    explicit Painter(const std::string& pluginPath);
    // Runs the jobs already given, then stops the thread, releases the object and unloads the
    // plug-in there.
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    const std::string& pluginPath() const { return pluginPath_; }

    // Runs job on the painting thread and returns its result once it has run; what the job throws
    // is thrown here.
    template <typename Job>
    auto Run(Job job) -> decltype(job(std::declval<PaintingContext&>())) {
        using Result = decltype(job(std::declval<PaintingContext&>()));
        // Shared with the queued job, which keeps it alive until the painting thread is done with
        // it: the result may be taken here while that thread still returns from the call.
        auto task = std::make_shared<std::packaged_task<Result(PaintingContext&)>>(std::move(job));
        std::future<Result> result = task->get_future();
        Post([task](PaintingContext& context) { (*task)(context); });
        return result.get();
    }

  private:
    void Post(std::function<void(PaintingContext&)> job);
    void Work(std::promise<void>& started);

    std::string pluginPath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(PaintingContext&)>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pvw::studio

#endif  // PVW_TOOLS_STUDIO_PAINTER_H
