/*
 * Constant path strings for the agent's service requests, each starting with a slash so it joins
 * the base address by plain concatenation.
 */
#pragma once
// Paths of the web service, appended to BuildSettings::serviceBaseURL.
namespace zen::endpoints {

inline constexpr const char* kTelemetry = "/api/agent/telemetry";
inline constexpr const char* kErrorReport = "/api/agent/error-report";
inline constexpr const char* kMapSync = "/api/agent/map-sync";
inline constexpr const char* kVersion = "/api/agent/version";
// The one path outside /api/, a file download rather than an API call.
inline constexpr const char* kInstaller = "/installer/ZenmaraAgent.exe";
inline constexpr const char* kLadderJob = "/api/ladder/job";
inline constexpr const char* kLadderSyncChunk = "/api/ladder/sync-chunk";

}  // namespace zen::endpoints
