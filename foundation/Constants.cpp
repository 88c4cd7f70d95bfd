/*
 * Builds the oversized-image message once, on first call, from fixed text and kImageMaxSide's
 * digits; later calls share it.
 */
#include "foundation/Constants.h"

const std::u16string& ImageSizeMessage() {
    static const std::u16string message = [] {
        std::u16string text = u"图片添加失败（图片分辨率过大）\n\n- 图片大小限制在 20 MB以内\n- 图片高或者宽不能超过 ";
        for (char c : std::to_string(kImageMaxSide)) {
            text += static_cast<char16_t>(c);
        }
        text += u" 像素";
        return text;
    }();
    return message;
}
