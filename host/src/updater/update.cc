/*
 * Carries out the three update stages. check_for_update tries each endpoint until one answers,
 * reads its manifest and picks this platform's entry. download_update fetches the archive into
 * memory, checks its minisign signature and then whether the trusted comment names the manifest's
 * version and the platform. install_update unpacks the verified bytes into a staging folder beside
 * the installation and hands it to swap_in. The PendingUpdate built by the check carries the
 * version and platform that the later stages rely on.
 */
#include "updater/update.h"

#include "updater/http.h"
#include "updater/minisign.h"
#include "updater/unpack.h"

#include <cstdint>

namespace vocanta::updater {

namespace fs = std::filesystem;

namespace {

// "vocanta VERSION PLATFORM", the version read as versions are ("v0.2.0"
// is 0.2.0).
bool names_release(std::string_view comment, const Version& version, std::string_view platform) {
  constexpr std::string_view product = "vocanta ";
  // The comment must start with "vocanta " and a single space; for "vocanta 0.2.0 linux-x86_64"
  // the version is "0.2.0" and the rest must equal the platform exactly.
  if (!comment.starts_with(product)) return false;
  comment.remove_prefix(product.size());
  const auto space = comment.find(' ');
  if (space == std::string_view::npos || comment.substr(space + 1) != platform) return false;
  auto named = parse_version(comment.substr(0, space));
  // Versions are compared through to_string, so two spellings that parse to the same version
  // match.
  return named && named->to_string() == version.to_string();
}

}  // namespace

std::string release_comment(std::string_view version, std::string_view platform) {
  return "vocanta " + std::string(version) + " " + std::string(platform);
}

std::expected<std::optional<PendingUpdate>, std::string> check_for_update(
    const Settings& settings, const CheckEnvironment& environment) {
  // Without a portable installation no request is made.
  if (!environment.installation) return std::nullopt;
  auto current = parse_version(environment.placeholders.current_version);
  if (!current) return std::unexpected(current.error());
  std::string last_error = "no update endpoint";
  // Endpoints are tried in order. A network failure or a status outside 2xx moves on to the next
  // one and is remembered; the last such error is what is returned when all fail.
  for (const std::string& endpoint : settings.endpoints) {
    GetRequest request{
        .url = expand_endpoint(endpoint, environment.placeholders),
        .accept = "application/json",
        .user_agent = environment.user_agent,
        .max_body = environment.limits.manifest_bytes,
    };
    auto response = get(request);
    if (!response) {
      last_error = "the update endpoint did not answer: " + response.error();
      continue;
    }
    // 204 ends the check with nothing to install, without trying further endpoints.
    if (response->status == 204) return std::nullopt;
    if (response->status < 200 || response->status > 299) {
      last_error = "the update endpoint answered with status " + std::to_string(response->status);
      continue;
    }
    const std::string body(response->body.begin(), response->body.end());
    auto manifest = parse_manifest(body);
    // An answer that is 2xx but has a bad manifest stops the check; later endpoints are not tried.
    if (!manifest) return std::unexpected(manifest.error());
    // An equal or older version offers nothing.
    if (compare_versions(manifest->version, *current) <= 0) return std::nullopt;
    // Keys are tried with the bundle type first, then without it.
    auto entry = select_platform(*manifest, platform_keys(environment.placeholders));
    if (!entry) return std::unexpected(entry.error());
    const Placeholders& values = environment.placeholders;
    // The platform stored is "target-arch", without the bundle type, as the signature's trusted
    // comment names it.
    return PendingUpdate{values.current_version, values.target + "-" + values.arch,
                         std::move(*manifest), std::move(*entry)};
  }
  return std::unexpected(last_error);
}

nlohmann::json update_record(std::uint32_t rid, const PendingUpdate& update) {
  const auto& manifest = update.manifest;
  return {
      {"rid", rid},
      {"currentVersion", update.current_version},
      {"version", manifest.version.to_string()},
      {"date", manifest.pub_date ? nlohmann::json(*manifest.pub_date) : nlohmann::json()},
      {"body", manifest.notes ? nlohmann::json(*manifest.notes) : nlohmann::json()},
      {"rawJson", manifest.raw},
  };
}

std::expected<std::vector<unsigned char>, std::string> download_update(
    const PendingUpdate& update, const std::string& pubkey, const std::string& user_agent,
    const Limits& limits, const DownloadEvents& events) {
  GetRequest request{
      .url = update.entry.url,
      .accept = "application/octet-stream",
      .user_agent = user_agent,
      .max_body = limits.download_bytes,
      .on_start = events.started,
      .on_chunk = events.progress,
  };
  auto response = get(request);
  if (!response) return std::unexpected("download: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("download: the server answered with status " +
                           std::to_string(response->status));
  }
  // finished fires once the body has arrived with a 2xx status, before verification, so the page
  // may see Finished for an archive that is then refused.
  if (events.finished) events.finished();
  auto comment = verify_minisign(response->body, update.entry.signature, pubkey);
  if (!comment) return std::unexpected("signature: " + comment.error());
  // Binding the comment to the manifest's version and this platform stops a validly signed archive
  // of another release from passing.
  if (!names_release(*comment, update.manifest.version, update.platform)) {
    return std::unexpected("signature: the archive is signed as \"" + *comment + "\", not as " +
                           release_comment(update.manifest.version.to_string(), update.platform));
  }
  return std::move(response->body);
}

std::expected<void, std::string> install_update(const std::vector<unsigned char>& archive,
                                                const fs::path& installation,
                                                const Limits& limits, const SwapOps& ops,
                                                std::string_view program) {
  // The staging folder sits beside the installation; the unpacked tree goes in its tree() folder.
  auto staging = make_staging(installation);
  if (!staging) return std::unexpected(staging.error());
  const fs::path fresh = staging->tree();
  std::error_code ignored;
  // Errors are ignored here; unpack_archive fails on a missing folder when it makes the path
  // canonical.
  fs::create_directory(fresh, ignored);
  auto installed =
      unpack_archive(archive, fresh, {limits.unpacked_bytes, limits.unpacked_entries});
  // symlink_status does not follow links, so a program that is a symbolic link is refused too.
  if (installed && !fs::is_regular_file(fs::symlink_status(fresh / program, ignored))) {
    installed = std::unexpected("unpack: the archive holds no program named " + std::string(program));
  }
  if (!installed) {
    // On any failure the whole staging folder goes, and the installation is untouched.
    remove_tree(staging->folder(), ops);
    return installed;
  }
  // The new tree takes the installation's own permission bits (following links) before the swap; a
  // failure here is ignored.
  fs::permissions(fresh, fs::status(installation, ignored).permissions(), ignored);
  return swap_in(installation, *staging, program, ops);
}

}  // namespace vocanta::updater
