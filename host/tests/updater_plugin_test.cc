// The plug-in's commands against a loopback HTTPS server: the check with its
// manifest cases, and the install into a fake portable installation.
#include "updater/plugin.h"
#include "updater/update.h"

#include "updater_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>

namespace {

using namespace vocanta::updater;
using namespace vocanta::updater::testing_support;
using nlohmann::json;
using vocanta::shell::ChannelSend;
using vocanta::shell::Plugin;

// The address the endpoint template expands to for target linux, arch x86_64 and version 0.1.0.
// Routes set on this path answer the plug-in's check.
constexpr const char* check_path = "/api/updates/linux-x86_64/0.1.0";

class UpdaterPlugin : public ::testing::Test {
 protected:
  // The key folder, both signers and the HTTPS server are shared by the whole suite. The server is
  // given the key folder, so it is made after that folder and deleted before it.
  static void SetUpTestSuite() {
    keys_ = new TempDir;
    signer_ = new Signer(keys_->path() / "signer");
    stranger_ = new Signer(keys_->path() / "stranger");
    server_ = new HttpsServer(keys_->path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete stranger_;
    delete signer_;
    delete keys_;
  }

  // Each test gets a fresh portable installation in its own temporary folder: an old program, a
  // file only the old version has, and the portable marker. The check answers 204 until a test
  // publishes a release.
  void SetUp() override {
    server_->route(check_path, Answer{204});
    installed_ = dir_.path() / "Vocanta";
    fs::create_directory(installed_);
    write_bytes(installed_ / "vocanta", "old program");
    write_bytes(installed_ / "old-only.txt", "old");
    write_bytes(installed_ / std::string(portable_marker), "");
    // The folder's time is set a month back, so a test can tell whether an install changed the
    // folder.
    fs::last_write_time(installed_, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  }

  Plugin plugin(const std::string& pubkey, SwapOps swap = {}) {
    // current_version and arch fill the endpoint placeholders, which gives check_path. executable
    // points at the fake installation. swap stays empty unless a test passes its own operations.
    Plugin made = make_plugin(Options{
        .current_version = "0.1.0",
        .arch = "x86_64",
        .executable = [this] { return installed_ / "vocanta"; },
        .swap = std::move(swap),
    });
    // A failed start is recorded as a test failure, but the plug-in is still returned.
    auto started = made.start({{"endpoints", {server_->origin() +
                                              "/api/updates/{{target}}-{{arch}}/{{current_version}}"}},
                               {"pubkey", pubkey}});
    EXPECT_TRUE(started) << started.error();
    return made;
  }

  // Calls a command by name through the plug-in's command table; at throws for an unknown name. By
  // default, channel messages are dropped.
  static vocanta::shell::Reply call(Plugin& plugin, const std::string& command,
                                    const json& args = json::object(),
                                    const ChannelSend& send = [](const json&, const json&) {}) {
    return plugin.commands.at(command)(args, send);
  }

  // Publishes `archive` signed by `signer` (or with `signature`) for 0.2.0.
  void publish(const std::string& archive, const std::string& signature) {
    // The manifest has top-level url and signature and no platforms object, so this one entry
    // serves every platform key.
    server_->route("/files/update.tar.gz", Answer{200, archive, "application/octet-stream"});
    server_->route(check_path, Answer{200, json{{"version", "0.2.0"},
                                                {"url", server_->url("/files/update.tar.gz")},
                                                {"signature", signature}}
                                               .dump()});
  }

  // Runs check and returns the record's rid, which the download and install commands take to name
  // the update; returns 0 when no record came back.
  std::uint32_t checked_rid(Plugin& updater) {
    auto record = call(updater, "check");
    EXPECT_TRUE(record && record->is_object()) << (record ? record->dump() : record.error());
    return record && record->is_object() ? (*record)["rid"].get<std::uint32_t>() : 0;
  }

  // Lists every name in the folder that holds the installation, to prove an install leaves no work
  // folders beside it.
  std::vector<std::string> beside_installation() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_.path())) {
      names.push_back(item.path().filename().string());
    }
    return names;
  }

  // One top-level Vocanta folder with an executable program, the marker and a new-only file. A
  // complete swap shows as old-only.txt gone and new-only.txt present.
  static std::string new_version_archive() {
    return tar_gz({{.path = "Vocanta/", .directory = true},
                   {.path = "Vocanta/vocanta", .contents = "new program", .mode = 0755},
                   {.path = "Vocanta/" + std::string(portable_marker), .contents = ""},
                   {.path = "Vocanta/new-only.txt", .contents = "new"}});
  }

  static inline TempDir* keys_ = nullptr;
  static inline Signer* signer_ = nullptr;
  static inline Signer* stranger_ = nullptr;
  static inline HttpsServer* server_ = nullptr;
  TempDir dir_;
  fs::path installed_;
};

// One plug-in gets every case in turn, because each case only changes the route's answer. 204, or
// a version not above 0.1.0, gives null, and a leading v is dropped. A missing platform entry, a
// bad pub_date, a body that is not JSON, or an error status gives an error.
TEST_F(UpdaterPlugin, CheckAnswersByTheServiceAndTheManifest) {
  const std::string sig = "c2ln";
  const json both_keys = {{"linux-x86_64", {{"url", "https://u/plain"}, {"signature", sig}}},
                          {"linux-x86_64-portable", {{"url", "https://u/kind"}, {"signature", sig}}}};
  struct Case {
    const char* name;
    Answer answer;
    // "null", "error", or the version the record carries.
    std::string expected;
  } cases[] = {
      {"no update", Answer{204}, "null"},
      {"same version", Answer{200, json{{"version", "0.1.0"}, {"platforms", both_keys}}.dump()},
       "null"},
      {"lower version", Answer{200, json{{"version", "0.0.9"}, {"platforms", both_keys}}.dump()},
       "null"},
      {"v in front", Answer{200, json{{"version", "v0.2.0"}, {"platforms", both_keys}}.dump()},
       "0.2.0"},
      {"no platform entry",
       Answer{200, json{{"version", "0.2.0"},
                        {"platforms", {{"darwin-aarch64", {{"url", "u"}, {"signature", sig}}}}}}
                       .dump()},
       "error"},
      {"invalid pub_date",
       Answer{200, json{{"version", "0.2.0"}, {"pub_date", "yesterday"}, {"platforms", both_keys}}
                       .dump()},
       "error"},
      {"not a manifest", Answer{200, "<html>maintenance</html>", "text/html"}, "error"},
      {"server error", Answer{503, "busy", "text/plain"}, "error"},
      {"not found", Answer{404, "", "text/plain"}, "error"},
  };
  auto updater = plugin(signer_->pubkey_base64());
  for (const Case& c : cases) {
    server_->route(check_path, c.answer);
    auto reply = call(updater, "check");
    if (c.expected == "error") {
      EXPECT_FALSE(reply) << c.name;
    } else if (c.expected == "null") {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error();
      EXPECT_TRUE(reply->is_null()) << c.name;
    } else {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error();
      EXPECT_EQ((*reply)["version"], c.expected) << c.name;
    }
  }
  // The last request shows what a check sends: the expanded path, an Accept header for JSON, and a
  // user agent that names the current version.
  const auto requests = server_->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, check_path);
  EXPECT_EQ(requests.back().accept, "application/json");
  EXPECT_EQ(requests.back().user_agent, "vocanta-updater/0.1.0");
}

TEST_F(UpdaterPlugin, TheKindKeyWinsAndTheRecordCarriesTheManifest) {
  const json manifest = {
      {"version", "0.2.0"},
      {"notes", "New decks"},
      {"pub_date", "2026-12-16T18:00:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", "https://u/plain"}, {"signature", "s"}}},
        {"linux-x86_64-portable", {{"url", "https://u/kind"}, {"signature", "s"}}}}}};
  server_->route(check_path, Answer{200, manifest.dump()});
  // Called directly with kind portable, the check picks the kind-specific entry. found is a result
  // holding an optional, so both levels are asserted.
  auto found = check_for_update(
      Settings{{server_->url(check_path)}, ""},
      CheckEnvironment{{"linux", "x86_64", "0.1.0", "portable"}, installed_, "ua", {}});
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->entry.url, "https://u/kind");

  // Even with an empty public key the check returns a record. It renames fields for the page:
  // notes becomes body, pub_date becomes date, and the whole manifest becomes rawJson.
  auto updater = plugin("");
  auto record = call(updater, "check");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["currentVersion"], "0.1.0");
  EXPECT_EQ((*record)["date"], "2026-12-16T18:00:00Z");
  EXPECT_EQ((*record)["body"], "New decks");
  EXPECT_EQ((*record)["rawJson"], manifest);
  EXPECT_TRUE((*record)["rid"].is_number_unsigned());
}

// Without the portable marker, check answers null without asking the service; the unchanged
// request count shows that.
TEST_F(UpdaterPlugin, AFolderWithoutTheMarkerIsNeverOfferedAnUpdate) {
  fs::remove(installed_ / std::string(portable_marker));
  // A real release is published, so an update would be found if the service were asked.
  publish(new_version_archive(), signer_->sign(new_version_archive()));
  const auto asked_before = server_->requests().size();
  auto updater = plugin(signer_->pubkey_base64());
  auto reply = call(updater, "check");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(server_->requests().size(), asked_before);
}

// The onEvent channel object comes back as the target of every message sent.
TEST_F(UpdaterPlugin, InstallsAVerifiedArchiveWithProgressMessages) {
  const std::string archive = new_version_archive();
  publish(archive, signer_->sign(archive));
  auto updater = plugin(signer_->pubkey_base64());
  const auto rid = checked_rid(updater);
  std::vector<json> messages;
  const json channel = {{"__channel__", 7}};
  auto reply = call(updater, "download_and_install", {{"rid", rid}, {"onEvent", channel}},
                    [&](const json& to, const json& message) {
                      EXPECT_EQ(to, channel);
                      messages.push_back(message);
                    });
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->is_null());

  // snapshot compares names and contents, so the folder must match the new archive exactly, with
  // old-only.txt gone.
  EXPECT_EQ(snapshot(installed_),
            (std::map<std::string, std::string>{{"vocanta", "new program"},
                                                {std::string(portable_marker), ""},
                                                {"new-only.txt", "new"}}));
  // No work folder is left beside the installation.
  EXPECT_EQ(beside_installation(), std::vector<std::string>{"Vocanta"});
  // The folder's time was set a month back in SetUp and is now recent.
  EXPECT_GT(fs::last_write_time(installed_),
            fs::file_time_type::clock::now() - std::chrono::minutes(5));

  // One Started message carries the archive's length, then one or more Progress messages, then one
  // Finished. The Progress chunk lengths must add up to the archive's size.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(),
            (json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
  EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "Progress");
    received += messages[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, archive.size());
}

// download fetches the archive without touching the installation; install then puts it in place.
// Install before any download fails, and so does install with an rid the check did not give.
TEST_F(UpdaterPlugin, DownloadThenInstallAsTwoCommands) {
  const std::string archive = new_version_archive();
  publish(archive, signer_->sign(archive));
  auto updater = plugin(signer_->pubkey_base64());
  const auto rid = checked_rid(updater);
  EXPECT_FALSE(call(updater, "install", {{"rid", rid}}));  // nothing downloaded yet
  ASSERT_TRUE(call(updater, "download", {{"rid", rid}}));
  EXPECT_EQ(file_text(installed_ / "vocanta"), "old program");
  auto installed = call(updater, "install", {{"rid", rid}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(file_text(installed_ / "vocanta"), "new program");
  EXPECT_FALSE(call(updater, "install", {{"rid", rid + 1}}));
}

TEST_F(UpdaterPlugin, ARefusedUpdateChangesNothingOnDisk) {
  const std::string good = new_version_archive();
  struct Case {
    const char* name;
    std::string archive;
    std::string signature;
    // When true, the plug-in trusts the stranger's key while the archive stays signed by signer_.
    bool stranger_key = false;
  } cases[] = {
      {"tampered archive", good + "tail", signer_->sign(good)},
      {"wrong key", good, signer_->sign(good), true},
      {"garbage signature", good, "bm90IGEgc2lnbmF0dXJl"},
      // Replays: a genuine archive, signed for another release.
      {"signed for 0.1.9, offered as 0.2.0", good,
       signer_->sign(good, false, "vocanta 0.1.9 linux-x86_64")},
      {"signed for another platform", good,
       signer_->sign(good, false, "vocanta 0.2.0 linux-aarch64")},
      {"signed without naming a release", good, signer_->sign(good, false, "vocanta test release")},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // These archives are signed with the right key, so only the checks on the archive itself can
  // refuse them: a dot-dot path, an absolute path, and a link pointing out of the folder.
  for (const auto& [name, entries] : std::vector<std::pair<const char*, std::vector<Entry>>>{
           {"dot-dot entry", {{.path = "Vocanta/vocanta", .contents = "new"},
                              {.path = "Vocanta/../escaped", .contents = "x"}}},
           {"absolute entry", {{.path = "Vocanta/vocanta", .contents = "new"},
                               {.path = "/tmp/vocanta-escaped-entry", .contents = "x"}}},
           {"escaping link", {{.path = "Vocanta/vocanta", .contents = "new"},
                              {.path = "Vocanta/out", .symlink = "../../etc"}}},
       }) {
    const std::string hostile = tar_gz(entries);
    all.push_back({name, hostile, signer_->sign(hostile)});
  }
  const auto before = snapshot(installed_);
  const auto time_before = fs::last_write_time(installed_);
  // The replay cases show a valid signature is not enough: the trusted comment must name the
  // offered version and this platform. A fresh plug-in is made per case so each trusts its own
  // key.
  for (const Case& c : all) {
    publish(c.archive, c.signature);
    auto updater = plugin(c.stranger_key ? stranger_->pubkey_base64() : signer_->pubkey_base64());
    const auto rid = checked_rid(updater);
    EXPECT_FALSE(call(updater, "download_and_install", {{"rid", rid}})) << c.name;
    EXPECT_EQ(snapshot(installed_), before) << c.name;
    EXPECT_EQ(fs::last_write_time(installed_), time_before) << c.name;
    EXPECT_EQ(beside_installation(), std::vector<std::string>{"Vocanta"}) << c.name;
  }
  // The absolute entry must not have been written outside the installation either.
  EXPECT_FALSE(fs::exists("/tmp/vocanta-escaped-entry"));
}

TEST_F(UpdaterPlugin, AFailedSwapLeavesTheOldFolder) {
  const std::string archive = new_version_archive();
  publish(archive, signer_->sign(archive));
  const auto before = snapshot(installed_);
  // Only exchange is replaced; the other operations stay as system_swap_ops gives them. The error
  // must name the move step, and nothing may change.
  SwapOps failing = system_swap_ops();
  failing.exchange = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::io_error);
  };
  auto updater = plugin(signer_->pubkey_base64(), failing);
  auto reply = call(updater, "download_and_install", {{"rid", checked_rid(updater)}});
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with("Failed to move the new app into place")) << reply.error();
  EXPECT_EQ(snapshot(installed_), before);
  EXPECT_EQ(beside_installation(), std::vector<std::string>{"Vocanta"});
}

// No elevation: a folder the learner cannot change is refused with a reason
// the page can put in words, and nothing is asked or changed.
TEST_F(UpdaterPlugin, AFolderTheLearnerCannotChangeIsRefusedWithItsReason) {
  const std::string archive = new_version_archive();
  publish(archive, signer_->sign(archive));
  const auto before = snapshot(installed_);
  auto updater = plugin(signer_->pubkey_base64());
  const auto rid = checked_rid(updater);
  vocanta::shell::Reply reply;
  {
    // Unwritable keeps both the installation and its parent from being written for its scope, and
    // the test is skipped when it reports that it cannot. reply lives outside the block, so write
    // access comes back before the checks and the folder cleanup.
    Unwritable unwritable({installed_, dir_.path()});
    if (!unwritable.ok()) GTEST_SKIP() << "this process cannot be kept from writing";
    reply = call(updater, "download_and_install", {{"rid", rid}});
  }
  ASSERT_FALSE(reply);
  // The reason starts with "folder: " followed by a sentence, which the page can show.
  EXPECT_TRUE(reply.error().starts_with("folder: the folder ")) << reply.error();
  EXPECT_EQ(snapshot(installed_), before);
  EXPECT_EQ(beside_installation(), std::vector<std::string>{"Vocanta"});
}

// What a kill during an install left beside the installation is cleared
// when the plug-in starts, before any command.
TEST_F(UpdaterPlugin, StartClearsWhatAnInterruptedInstallLeft) {
  // Two leftovers with the work-folder prefixes, one with nested content. Making the plug-in runs
  // start, which must remove both and leave the installation as it was.
  fs::create_directories(dir_.path() / ".vocanta-new-abc123" / "new" / "half");
  write_bytes(dir_.path() / ".vocanta-new-abc123" / "new" / "half" / "file", "x");
  fs::create_directories(dir_.path() / ".vocanta-old-def456" / "Vocanta");
  const auto before = snapshot(installed_);
  auto updater = plugin(signer_->pubkey_base64());
  EXPECT_EQ(beside_installation(), std::vector<std::string>{"Vocanta"});
  EXPECT_EQ(snapshot(installed_), before);
}

// The archive route blocks until release. arrived tells the test the first download is under way,
// and a second call in that window must be refused at once.
TEST_F(UpdaterPlugin, TwoQuickInstallsStartOneDownload) {
  const std::string archive = new_version_archive();
  publish(archive, signer_->sign(archive));
  std::promise<void> arrived;
  std::promise<void> release;
  auto released = release.get_future().share();
  int downloads = 0;
  server_->route("/files/update.tar.gz", [&](const Request&) {
    ++downloads;
    arrived.set_value();
    released.wait();
    return Answer{200, archive, "application/octet-stream"};
  });
  auto updater = plugin(signer_->pubkey_base64());
  const auto rid = checked_rid(updater);
  auto first = std::async(std::launch::async, [&] {
    return call(updater, "download_and_install", {{"rid", rid}});
  });
  arrived.get_future().wait();
  auto second = call(updater, "download_and_install", {{"rid", rid}});
  // Released only after the second call has returned, so its refusal cannot come from the first
  // call having finished.
  release.set_value();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "an update is already running");
  auto done = first.get();
  EXPECT_TRUE(done) << done.error();
  // One request reached the archive route, and the first call's install went through.
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(file_text(installed_ / "vocanta"), "new program");
}

TEST_F(UpdaterPlugin, StartRefusesAPlainHttpEndpoint) {
  // Plain http is refused at start even when the other Options fields are left unset.
  Plugin updater = make_plugin(Options{.current_version = "0.1.0"});
  EXPECT_FALSE(updater.start({{"endpoints", {"http://127.0.0.1/api/updates"}}, {"pubkey", ""}}));
}

}  // namespace

namespace {

// The release tooling and the plug-in together: the release script packs a
// program into a portable tarball, signs it and writes the manifest; the
// service answers with them; the check, the download, the verification and
// the swap follow; the program now in the installation is the new one.
TEST_F(UpdaterPlugin, AReleaseFromTheReleaseScriptIsInstalledAndStarts) {
  const fs::path work = dir_.path() / "release-work";
  fs::create_directories(work);
  const fs::path program = work / "vocanta";
  // The program is a shell script that prints its version; the permissions make it executable.
  write_bytes(program, "#!/bin/sh\necho 'vocanta 0.2.0'\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const fs::path out = work / "out";
  // RELEASE_SCRIPT is a path given by the build. The script writes the tarball and manifest.json
  // into out, with download addresses under the given base URL.
  run_or_fail(std::string(RELEASE_SCRIPT) + " --program " + quoted(program) + " --key " +
              quoted(signer_->secret_key()) + " --base-url " + server_->url("/releases") +
              " --out " + quoted(out) + " --version 0.2.0 --notes 'New decks'");
  std::string tarball;
  for (const auto& item : fs::directory_iterator(out)) {
    if (item.path().extension() == ".gz") tarball = item.path().filename().string();
  }
  // The tarball name is built from the version, linux and the arch the tests run on.
  ASSERT_EQ(tarball, "vocanta-0.2.0-linux-" + running_arch() + ".tar.gz");
  server_->route("/releases/" + tarball,
                 Answer{200, file_text(out / tarball), "application/octet-stream"});
  server_->route(check_path, Answer{200, file_text(out / "manifest.json")});
  // work is removed once its files are copied into routes, so the install can only use what the
  // service serves.
  fs::remove_all(work);

  auto updater = make_plugin(Options{
      .current_version = "0.1.0",
      .executable = [this] { return installed_ / "vocanta"; },
  });
  ASSERT_TRUE(updater.start({{"endpoints", {server_->url(check_path)}},
                             {"pubkey", signer_->pubkey_base64()}}));
  auto record = call(updater, "check");
  ASSERT_TRUE(record && record->is_object()) << (record ? record->dump() : record.error());
  EXPECT_EQ((*record)["version"], "0.2.0");
  EXPECT_EQ((*record)["body"], "New decks");
  auto installed = call(updater, "download_and_install", {{"rid", (*record)["rid"]}});
  ASSERT_TRUE(installed) << installed.error();

  // After the install, the marker holds the version the release script wrote into it.
  EXPECT_EQ(file_text(installed_ / std::string(portable_marker)), "0.2.0\n");
  EXPECT_FALSE(fs::exists(installed_ / "old-only.txt"));
  // Runs the installed program through the shell. Exit status 0 and the expected line show the new
  // executable works in place with its mode kept.
  FILE* started = popen(quoted(installed_ / "vocanta").c_str(), "r");
  ASSERT_NE(started, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, started), nullptr);
  EXPECT_EQ(pclose(started), 0);
  EXPECT_STREQ(line, "vocanta 0.2.0\n");
}

}  // namespace
