#pragma once

// The sample knowledge base of the benchmarks: replies of a 15-character question and a
// 150-character answer with their pinyin, in 60 categories of the three scopes, made from a fixed
// seed so that every run searches the same texts.

#include "data/FaqConf.h"
#include "foundation/Pinyin.h"
#include "foundation/TextUtils.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace benchsample {

constexpr int kQuestionLength = 15;
constexpr int kAnswerLength = 150;
constexpr int kTopCategories = 60;

// Common characters, the words of customer service among them.
constexpr std::u16string_view kCharacters =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多"
    u"定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由"
    u"其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问"
    u"意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图"
    u"山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海"
    u"口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至"
    u"达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低"
    u"退款货订单快递物流客服亲您好包邮售后";

inline uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

inline std::u16string Text(uint32_t& seed, int length) {
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        text += kCharacters[Next(seed) % kCharacters.size()];
    }
    return text;
}

inline void SetPinyin(const std::u16string& text, std::string& full, std::string& initials) {
    full = GetPinyin(Utf16ToAnsi(text), initials);
}

// A knowledge cache as the tree loader leaves it: three scopes of categories and their replies.
inline void FillSampleCache(CFaqConf& cache, int replies) {
    cache.Clear();
    cache.CreateRoots();
    std::vector<KnowledgeNode*> categories;
    for (int i = 1; i <= kTopCategories; ++i) {
        auto category = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        category->Id = i;
        category->Type = 1 + i % 3;
        category->AnswerOrName = u"分类" + AsciiToUtf16(std::to_string(i));
        categories.push_back(category.get());
        cache.categoryMap[i] = category.get();
        cache.RootOf(category->Type)->SubCates.push_back(std::move(category));
    }
    uint32_t seed = 20240305;
    // The loader makes replies in category order, so ids are scattered over memory.
    std::vector<int32_t> ids(static_cast<size_t>(replies));
    for (int i = 0; i < replies; ++i) {
        ids[static_cast<size_t>(i)] = i + 1;
    }
    for (size_t i = ids.size(); i > 1; --i) {
        std::swap(ids[i - 1], ids[Next(seed) % i]);
    }
    for (const int32_t id : ids) {
        KnowledgeNode* category = categories[Next(seed) % categories.size()];
        auto reply = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        reply->Id = id;
        reply->ParentId = category->Id;
        reply->Type = category->Type;
        reply->ShowOrder = id;
        reply->Question = Text(seed, kQuestionLength);
        SplitW(reply->QuestionWords, reply->Question, u" ", true, false);
        SetPinyin(reply->Question, reply->QuestionPy, reply->QuestionPyShort);
        reply->AnswerOrName = Text(seed, kAnswerLength);
        SetPinyin(reply->AnswerOrName, reply->AnswerPy, reply->AnswerPyShort);
        reply->SendCount = static_cast<int32_t>(Next(seed) % 50);
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02u-%02u %02u:%02u:%02u", 1 + Next(seed) % 12, 1 + Next(seed) % 28,
                      Next(seed) % 24, Next(seed) % 60, Next(seed) % 60);
        reply->UpdateDate = date;
        cache.replyMap[id] = reply.get();
        category->Replies.push_back(std::move(reply));
    }
    cache.BuildSearchIndex();
}

} // namespace benchsample
