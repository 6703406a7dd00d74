// The command bridge between the page and native code. Calls arrive on the
// main thread as script messages, run one after another on a single worker
// thread (so the window stays responsive and file commands keep their
// order), and their replies go back to the page from the main thread.
#pragma once

#include "dispatcher.h"

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

namespace vocanta::shell {

class Bridge {
 public:
  static std::expected<std::unique_ptr<Bridge>, std::string> create(
      std::shared_ptr<const Dispatcher> dispatcher);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Receives the calls of the pages shown in `view`, which uses `manager`,
  // on behalf of the window `label`. Only pages of the content origin are
  // answered; any other page's call is refused.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label);

  // Queues a call for the worker; the reply follows on the main loop.
  void submit(std::string label, const std::string& message, WebKitScriptMessageReply* reply,
              JSCContext* context);

 private:
  Bridge(std::shared_ptr<const Dispatcher> dispatcher, GThreadPool* pool);

  std::shared_ptr<const Dispatcher> dispatcher_;
  GThreadPool* pool_;
};

}  // namespace vocanta::shell
