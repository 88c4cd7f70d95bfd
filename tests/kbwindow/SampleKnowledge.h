#pragma once

// The sample knowledge base of the knowledge-base window's tests and demo pictures.

#include "data/FaqConf.h"
#include "tests/data/CacheTestSupport.h"

#include <vector>

namespace kbtest {

// The sample knowledge base of the tests.
//   public:  10 售前咨询 (101 102 103)
//            20 售后服务 (201 202) with 21 退换货 (211 212) and 22 退款 (221)
//            30 物流 (301)
//   private: 40 我的常用 (401 402)
//   group:   50 客服一组 (department 7, 501), 60 客服二组 (department 8, 601)
// extra: more replies after those, in categories of the sample.
inline void BuildSampleKnowledge(CFaqConf& cache, bool folded = false,
                                 const std::vector<cachetest::ReplyRow>& extra = {}) {
    cachetest::FaqCacheBuilder build(cache);
    build.Category(10, 1, u"售前咨询");
    build.Category(20, 1, u"售后服务");
    build.Category(21, 1, u"退换货", 20);
    build.Category(22, 1, u"退款", 20);
    build.Category(30, 1, u"物流");
    build.Category(40, 2, u"我的常用");
    build.Category(50, 3, u"客服一组", 0, 7);
    build.Category(60, 3, u"客服二组", 0, 8);
    const std::vector<cachetest::ReplyRow> replies = {
        {101, 10, u"发货时间", u"亲，付款后 48 小时内发货"},
        {102, 10, u"包邮吗", u"全场满 99 元包邮"},
        {103, 10, u"有优惠吗", u"关注店铺领 5 元券"},
        {201, 20, u"售后电话", u"售后电话 400-000-0000"},
        {202, 20, u"保修政策", u"整机保修一年"},
        {211, 21, u"怎么退货", u"七天无理由退货，请在订单页申请"},
        {212, 21, u"换货流程", u"请先申请换货，审核后寄回"},
        {221, 22, u"退款多久到账", u"退款 1-3 个工作日原路退回"},
        {301, 30, u"查物流", u"订单页可以查看物流信息"},
        {401, 40, u"问候", u"您好，很高兴为您服务"},
        {402, 40, u"结束语", u"感谢您的光临"},
        {501, 50, u"一组欢迎语", u"一组为您服务"},
        {601, 60, u"二组欢迎语", u"二组为您服务"},
    };
    for (const auto& [id, category] : cache.categoryMap) {
        category->Folded = folded; // as the loader sets it from the setting
    }
    int order = 0;
    for (const cachetest::ReplyRow& row : replies) {
        build.Reply(row).ShowOrder = ++order;
    }
    for (const cachetest::ReplyRow& row : extra) {
        build.Reply(row).ShowOrder = ++order;
    }
    cache.BuildSearchIndex();
}

} // namespace kbtest
