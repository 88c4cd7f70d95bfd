// Kept apart: the transfer header and the constants header both name the download user agent.
#include "chatapp/FaqSender.h"

#include "foundation/TextUtils.h"
#include "service/HttpTransfers.h"

bool DownloadReplyImageNow(const std::u16string& imageName, const std::u16string& path) {
    return HttpDownloadFile(Utf16ToUtf8(FaqImageUrl(0, imageName)), path, 600);
}
