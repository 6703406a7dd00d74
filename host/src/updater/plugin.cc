/*
 * Connects the update stages to the shell's command table. make_plugin fills in default options
 * and builds one shared State that every command closure holds. start finishes any interrupted
 * install and then reads the settings. check stores each update it finds under a fresh number, the
 * rid, which the other commands take to look it up. download keeps the verified archive in that
 * record until install takes it out, while download_and_install goes straight from fetch to
 * install; a per-update flag refuses a second download or install of the same update while one
 * runs, and the State mutex guards the settings, the counter and the map.
 */
#include "updater/plugin.h"

#include "commands/args.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vocanta::updater {
namespace {

using nlohmann::json;

// Passed as the bundle_type placeholder, so endpoint addresses and the first platform key name
// this installation kind.
constexpr std::string_view installation_kind = "portable";

// One update found by a check, kept for the install calls until the program
// ends. `busy` lets one download or install run at a time.
struct Pending {
  // Written only in check, before the record is put in the map; after that it is only read,
  // without a lock.
  PendingUpdate update;
  // Set and cleared only through Busy.
  std::atomic<bool> busy = false;
  std::mutex mutex;
  // Archive bytes that passed the signature check and wait for install; empty until a download
  // succeeds, and empty again once install has taken them.
  std::optional<std::vector<unsigned char>> verified;  // guarded by `mutex`
};

// Scoped claim on Pending::busy: the constructor sets the flag only if it was clear, and the
// destructor clears it only if this object set it, so a refused caller never releases the holder's
// claim.
class Busy {
 public:
  explicit Busy(Pending& pending) : pending_(pending) {
    bool expected = false;
    acquired_ = pending_.busy.compare_exchange_strong(expected, true);
  }
  ~Busy() {
    if (acquired_) pending_.busy = false;
  }
  // No copies, so the flag is cleared at most once per claim.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  bool acquired() const { return acquired_; }

 private:
  Pending& pending_;
  bool acquired_ = false;
};

class State {
 public:
  explicit State(Options options) : options_(std::move(options)) {}

  // Recovery runs before the settings are read, so it happens even when the settings are then
  // refused.
  std::expected<void, std::string> start(const json& section) {
    // Before anything else of the updater: an install that a kill cut short
    // is finished, and what it left beside the installation removed.
    const std::filesystem::path executable = options_.executable();
    if (auto installation = portable_installation(executable)) {
      recover_installation(*installation, executable.filename().string(), options_.swap);
    }
    auto settings = read_settings(section);
    if (!settings) return std::unexpected(settings.error());
    // Commands on other threads read the settings through settings(), so the store is made under
    // the same mutex.
    std::scoped_lock lock(mutex_);
    settings_ = std::move(*settings);
    return {};
  }

  shell::Reply check() {
    CheckEnvironment environment{
        .placeholders = placeholders(),
        .installation = portable_installation(options_.executable()),
        .user_agent = user_agent(),
        .limits = options_.limits,
    };
    // settings() hands back a copy, so the network check runs without holding mutex_.
    auto found = check_for_update(settings(), environment);
    if (!found) return std::unexpected(found.error());
    // A null reply tells the page there is no update.
    if (!*found) return json();
    auto pending = std::make_shared<Pending>();
    pending->update = std::move(**found);
    std::scoped_lock lock(mutex_);
    // Rids start at 1 and each successful check gets a new one, even for the same version; records
    // are never removed, so a rid stays valid until the program ends.
    const std::uint32_t rid = ++last_rid_;
    pending_.emplace(rid, pending);
    return update_record(rid, pending->update);
  }

  // `command` is only passed on so that argument errors name the command the page called.
  shell::Reply download(const json& args, const shell::ChannelSend& send, const char* command) {
    auto pending = find(args, command);
    if (!pending) return std::unexpected(pending.error());
    // The claim is per record, so a download of one rid blocks a second download or an install of
    // that rid, but not work on another rid.
    Busy busy(**pending);
    if (!busy.acquired()) return std::unexpected(std::string("an update is already running"));
    auto verified = fetch(**pending, args, send);
    if (!verified) return std::unexpected(verified.error());
    // The claim is still held here, so install on this rid cannot run between the fetch and this
    // store.
    std::scoped_lock lock((*pending)->mutex);
    (*pending)->verified = std::move(*verified);
    return json();
  }

  shell::Reply install(const json& args) {
    auto pending = find(args, "install");
    if (!pending) return std::unexpected(pending.error());
    Busy busy(**pending);
    if (!busy.acquired()) return std::unexpected(std::string("an update is already running"));
    // Moving from an optional leaves it engaged with a moved-from vector, hence the reset, so a
    // second install reports that nothing was downloaded instead of installing empty bytes.
    std::optional<std::vector<unsigned char>> verified;
    {
      std::scoped_lock lock((*pending)->mutex);
      verified = std::move((*pending)->verified);
      (*pending)->verified.reset();
    }
    // Reached when no download has succeeded for this rid, or when an earlier install already took
    // the bytes.
    if (!verified) return std::unexpected(std::string("the update has not been downloaded"));
    return finish(*verified);
  }

  shell::Reply download_and_install(const json& args, const shell::ChannelSend& send) {
    auto pending = find(args, "download_and_install");
    if (!pending) return std::unexpected(pending.error());
    Busy busy(**pending);
    if (!busy.acquired()) return std::unexpected(std::string("an update is already running"));
    // Nothing is stored here, so if finish fails the archive has to be downloaded again.
    auto verified = fetch(**pending, args, send);
    if (!verified) return std::unexpected(verified.error());
    return finish(*verified);
  }

 private:
  Placeholders placeholders() const {
    // Order is target, arch, current version, bundle type, as Placeholders declares them.
    return {options_.target, options_.arch, options_.current_version,
            std::string(installation_kind)};
  }

  // For example "vocanta-updater/0.2.0".
  std::string user_agent() const { return "vocanta-updater/" + options_.current_version; }

  Settings settings() {
    std::scoped_lock lock(mutex_);
    return settings_;
  }

  std::expected<std::shared_ptr<Pending>, std::string> find(const json& args,
                                                             const char* command) {
    // Errors from reading the rid argument are returned as they stand.
    auto rid = commands::u32_arg(args, command, "rid");
    if (!rid) return std::unexpected(rid.error());
    std::scoped_lock lock(mutex_);
    // Only the map lookup is under mutex_; the shared_ptr returned keeps the record alive without
    // the lock.
    auto found = pending_.find(*rid);
    if (found == pending_.end()) return std::unexpected(std::string("no such update"));
    return found->second;
  }

  std::expected<std::vector<unsigned char>, std::string> fetch(Pending& pending, const json& args,
                                                               const shell::ChannelSend& send) {
    // When the page gave no channel, events are sent with a null channel value.
    const json channel = args.contains("onEvent") ? args["onEvent"] : json();
    // The lambdas capture `channel` and `send` by reference; that holds because download_update
    // calls them only before fetch returns.
    DownloadEvents events{
        .started =
            [&](std::optional<std::uint64_t> length) {
              send(channel, {{"event", "Started"},
                             {"data", {{"contentLength", length ? json(*length) : json()}}}});
            },
        .progress =
            [&](std::size_t length) {
              send(channel, {{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
            },
        .finished = [&] { send(channel, {{"event", "Finished"}}); },
    };
    // The public key comes from the settings current at download time, not at check time.
    return download_update(pending.update, settings().pubkey, user_agent(), options_.limits,
                           events);
  }

  shell::Reply finish(const std::vector<unsigned char>& archive) {
    const std::filesystem::path executable = options_.executable();
    // The installation is looked up again at install time, so one that is no longer portable is
    // refused even if it was portable when checked.
    auto installation = portable_installation(executable);
    if (!installation) {
      return std::unexpected(std::string("this installation is updated by its package manager"));
    }
    auto installed = install_update(archive, *installation, options_.limits, options_.swap,
                                    executable.filename().string());
    if (!installed) return std::unexpected(installed.error());
    return json();
  }

  const Options options_;
  std::mutex mutex_;
  Settings settings_;
  std::uint32_t last_rid_ = 0;
  std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
};

// Members of window.__VOCANTA__.updater, thin forms of the commands.
constexpr std::string_view page_script = R"js(
(() => {
  const { invoke, Channel } = window.__VOCANTA__.core;
  window.__VOCANTA__.updater = Object.freeze({
    check: () => invoke('plugin:updater|check'),
    downloadAndInstall: (rid, onEvent = () => {}) =>
      invoke('plugin:updater|download_and_install', { rid, onEvent: new Channel(onEvent) }),
  });
})();
)js";

}  // namespace

shell::Plugin make_plugin(Options options) {
  // Each default applies only where the caller left the field empty, so values the caller gave
  // win.
  if (options.current_version.empty()) options.current_version = VOCANTA_UPDATER_VERSION;
  if (options.arch.empty()) options.arch = running_arch();
  if (!options.executable) options.executable = running_executable;
  // An empty exchange function is taken to mean no swap operations were given, and the whole set
  // is replaced by the system one.
  if (!options.swap.exchange) options.swap = system_swap_ops();
  // Owned jointly by every command closure and the start hook, so it lives as long as the plug-in
  // does.
  auto state = std::make_shared<State>(std::move(options));
  shell::Plugin plugin{.name = "updater", .page_script = std::string(page_script)};
  // check uses neither the arguments nor the channel.
  plugin.commands.emplace("check", [state](const json&, const shell::ChannelSend&) {
    return state->check();
  });
  plugin.commands.emplace("download", [state](const json& args, const shell::ChannelSend& send) {
    return state->download(args, send, "download");
  });
  // install needs no channel, since it sends no progress events.
  plugin.commands.emplace("install", [state](const json& args, const shell::ChannelSend&) {
    return state->install(args);
  });
  plugin.commands.emplace("download_and_install",
                          [state](const json& args, const shell::ChannelSend& send) {
                            return state->download_and_install(args, send);
                          });
  // Runs start, which recovers the installation and stores the settings the other commands read.
  plugin.start = [state](const json& section) { return state->start(section); };
  return plugin;
}

}  // namespace vocanta::updater
