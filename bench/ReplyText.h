#pragma once

#include "foundation/TextUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// Common characters of reply texts, all in GBK.
constexpr std::u16string_view kReplyCharacters = u"您好请问这个商品什么时候发货我们会尽快为安排退换货需要提供订单号"
                                                 u"亲感谢支持价格优惠活动质量保证包邮快递物流信息查询售后服务客服";

// length characters of them in UTF-8, drawn from seed, which moves on: the same seed gives the same
// texts in every run.
inline std::string ReplyText(uint32_t& seed, int length) {
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        text += kReplyCharacters[(seed >> 16) % kReplyCharacters.size()];
    }
    return Utf16ToUtf8(text);
}

} // namespace bench
