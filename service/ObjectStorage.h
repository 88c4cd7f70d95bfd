#pragma once

#include "foundation/ModelRecords.h"
#include "service/HttpTransfers.h"

#include <string>
#include <string_view>
#include <vector>

// Files that replies, emoticons and cloud documents refer to live in the service's object storage:
// the client asks for a signed upload policy, posts each file to the storage host under that policy
// and then tells the service about the stored object.

inline constexpr int kUploadPolicyCloud = 2;
inline constexpr int kUploadPolicyImage = 4;

inline constexpr std::u16string_view kPolicyKindInvalidText = u"上传凭证类型无效";
inline constexpr std::u16string_view kPolicyFailedText = u"上传凭证获取失败，请稍候再试";
inline constexpr std::u16string_view kObjectNamesFailedText = u"上传路径获取失败，请稍候再试\n\n";

// Fetches the policy of a kind (4 images, 2 cloud documents) into its slot of the application data
// object; empty text on success, else the text to show (the slot then stays clear). UI thread,
// before the uploads that read the slot are queued or started.
std::u16string GetUploadPolicy(int kind);

// Asks for one object name per path under the cloud-document policy's folder; on success the names
// replace the application's object-name list and the result is empty, else the text to show. UI
// thread. Comparing the number of names with the number of paths is the caller's task.
std::u16string GetUploadObjectNames(const std::vector<std::u16string>& paths, int categoryId);

// A form post of one file to the storage host of the policy; true when the storage answered 200 or
// 204. Up to three attempts; 401 and 404 stop at once (404 records the missing file). A file that
// cannot be opened is not sent. Never ends the session. With a progress record, its cancel flag
// aborts the upload.
bool HttpUploadToOss(DownloadProgress* progress, std::u16string_view localPath, std::u16string_view objectName,
                     UploadPolicy policy);
