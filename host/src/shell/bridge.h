// The command bridge between the page and native code. Calls arrive on the
// main thread as script messages and run off it, so the window stays
// responsive; their replies go back to the page from the main thread.
//
// Two lanes: the commands named as ordered run one after another on one
// worker thread, in the order the page made them, and the end of the program
// waits for those already made, so no data-file write is dropped. Every other
// call (an HTTP request without timeout, an opener that waits for the
// browser, a plug-in's download) runs as a background task of its own and
// holds up nothing else.
#pragma once

#include "shell/dispatcher.h"

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <set>
#include <string>

namespace vocanta::shell {

class Bridge {
 public:
  using Names = std::set<std::string, std::less<>>;

  static std::expected<std::unique_ptr<Bridge>, std::string> create(
      std::shared_ptr<const Dispatcher> dispatcher, Names ordered);

  // Receives the calls of the pages shown in `view`, which uses `manager`,
  // on behalf of the window `label`. Only the top document of the content
  // origin is answered; any other page's or frame's call is refused.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label);

  // Queues a call on its lane; the reply follows on the main loop. Messages
  // for the page's channels go to `view`.
  void submit(std::string label, std::string_view message, TextArgs texts,
              WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view);

  // Queues a call the shell itself makes on behalf of the window `label`;
  // its answer goes nowhere.
  void run_unanswered(std::string label, Call call);

  // What the internal entry puts before every call (call_token.h).
  const std::string& call_token() const { return token_; }

  struct Job;

 private:
  // Ending the lane finishes every call queued on it.
  struct FinishQueued {
    void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, TRUE); }
  };
  // Ending the lane drops queued calls and leaves running ones behind: a
  // command may block for long, and the end of the program does not wait
  // for it. Each call keeps what it uses alive.
  struct LeaveRunning {
    void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, TRUE, FALSE); }
  };
  using OrderedLane = std::unique_ptr<GThreadPool, FinishQueued>;
  using BackgroundLane = std::unique_ptr<GThreadPool, LeaveRunning>;

  Bridge(std::shared_ptr<const Dispatcher> dispatcher, Names ordered, std::string token,
         OrderedLane ordered_lane, BackgroundLane background_lane);
  GThreadPool* lane_for(const std::expected<Call, std::string>& call) const;
  void queue(Job* job);

  std::shared_ptr<const Dispatcher> dispatcher_;
  Names ordered_;
  std::string token_;
  BackgroundLane background_lane_;
  OrderedLane ordered_lane_;
};

}  // namespace vocanta::shell
