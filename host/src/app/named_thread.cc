/*
 * Runs a function on a new pthread with a chosen stack size and thread name, and blocks until it
 * has finished. run_on_named_thread holds the attributes in an AttrOwner and hands thread_main a
 * pointer to a Work on its own stack; thread_main names the thread and then runs the body.
 */
#include "app/named_thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace vocanta::app {
namespace {

// Pairs init with destroy so the attributes are released on every return, the error returns
// included; copying is deleted so destroy runs only once.
struct AttrOwner {
  pthread_attr_t attr;
  AttrOwner() { pthread_attr_init(&attr); }
  ~AttrOwner() { pthread_attr_destroy(&attr); }
  AttrOwner(const AttrOwner&) = delete;
  AttrOwner& operator=(const AttrOwner&) = delete;
};

struct Work {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* data) {
  auto* work = static_cast<Work*>(data);
  // Linux keeps at most 15 characters of a thread name.
  pthread_setname_np(pthread_self(), work->name.substr(0, 15).c_str());
  work->body();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_named_thread(const std::string& name,
                                                     std::size_t stack_size,
                                                     std::function<void()> work) {
  AttrOwner attributes;
  if (int error = pthread_attr_setstacksize(&attributes.attr, stack_size); error != 0) {
    return std::unexpected(std::string(std::strerror(error)));
  }
  // The new thread reads job through a pointer, so job must outlive it; the join below keeps this
  // frame alive until the thread has ended.
  Work job{name, std::move(work)};
  pthread_t thread;
  if (int error = pthread_create(&thread, &attributes.attr, thread_main, &job); error != 0) {
    return std::unexpected(std::string(std::strerror(error)));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vocanta::app
