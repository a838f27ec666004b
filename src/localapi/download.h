#pragma once
// Putting maps from the website into the maps folder.
#include <optional>
#include <string>

#include "localapi/local_request.h"
#include "platform/files.h"

namespace zen {

// A safe file name that always ends in .scx or .scm (any letter case).
std::string sanitizeFileName(const std::string& name);

struct UniquePath {
    std::string path;
    std::string name;
    std::string error;  // set when no free name was found
};
// The first free name of "name", "stem (1).ext", "stem (2).ext", …
UniquePath getUniqueFilePath(const std::string& folder, const std::string& name);

struct Digest {
    std::string hex;
    std::string error;
};
// MD5 of the file's whole content, read in pieces.
Digest calculateMD5(const std::string& path);

inline constexpr int kMaxNameTries = 10000;

// The maps folder setting, created when missing; nullopt when it is empty.
std::optional<std::string> prepareMapsFolder(Agent& agent);
inline constexpr const char* kNoMapsFolderMessage =
    "맵 저장 폴더가 설정되지 않았습니다. 에이전트 설정에서 저장 폴더를 지정해 주세요.";

void handleDownload(Agent& agent, const LocalRequest& request, LocalReply& reply);
void handleBatchDownload(Agent& agent, const LocalRequest& request, LocalReply& reply);

// A ".tarvo_download_<n>.tmp" file in the folder, created exclusively.
struct TempFile {
    std::string path;
    std::unique_ptr<OutputFile> file;
    std::string error;
};
TempFile createDownloadTempFile(Agent& agent, const std::string& folder);

}  // namespace zen
