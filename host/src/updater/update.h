// The three stages of an update: check (ask the service, read the manifest,
// pick this platform's archive), download (with progress, then the signature
// check) and install (unpack beside the installation, then swap).
#pragma once

#include "updater/installation.h"
#include "updater/manifest.h"
#include "updater/settings.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vocanta::updater {

struct Limits {
  std::size_t manifest_bytes = 1024 * 1024;
  std::size_t download_bytes = 512u * 1024 * 1024;
  std::uint64_t unpacked_bytes = 2ull * 1024 * 1024 * 1024;
  std::uint64_t unpacked_entries = 100000;
};

struct CheckEnvironment {
  Placeholders placeholders;
  // The portable installation; without one the check offers nothing.
  std::optional<std::filesystem::path> installation;
  std::string user_agent;
  Limits limits;
};

struct PendingUpdate {
  std::string current_version;
  // "linux-x86_64": what the signature's trusted comment must name.
  std::string platform;
  Manifest manifest;
  PlatformEntry entry;
};

// nullopt when there is nothing to install: no portable installation, the
// service answered 204, or its version is not newer than the running one.
std::expected<std::optional<PendingUpdate>, std::string> check_for_update(
    const Settings& settings, const CheckEnvironment& environment);

// What the page learns of an update.
nlohmann::json update_record(std::uint32_t rid, const PendingUpdate& update);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The trusted comment a release's signature carries: "vocanta 0.2.0
// linux-x86_64". It binds the archive to one version and one platform, so
// an older archive, or another platform's, cannot be offered in its place.
std::string release_comment(std::string_view version, std::string_view platform);

// The archive's bytes, verified against `pubkey` (Base64 of a minisign
// public-key file) and refused unless the signature's trusted comment names
// the manifest's version and this platform. Nothing on disk is touched.
std::expected<std::vector<unsigned char>, std::string> download_update(
    const PendingUpdate& update, const std::string& pubkey, const std::string& user_agent,
    const Limits& limits, const DownloadEvents& events);

// Unpacks verified archive bytes beside `installation` and swaps them in.
// An archive that cannot be unpacked safely, or whose tree lacks the
// program file `program`, changes nothing; so does a folder the learner
// cannot change (a "folder: " error).
std::expected<void, std::string> install_update(const std::vector<unsigned char>& archive,
                                                const std::filesystem::path& installation,
                                                const Limits& limits, const SwapOps& ops,
                                                std::string_view program = "vocanta");

}  // namespace vocanta::updater
