/*
 * Builds a fixed two-root document tree in a DocumentConf for the pictures. One root is cloud and
 * holds cloud records; the other is local, with categories nested two deep that hold documents
 * made from files in a given folder. Sub-categories copy type and cloud flag from their parent and
 * record its id, so every branch stays consistent with its root. BuildSampleDocuments clears the
 * existing roots first and needs a folder it may create and write into.
 */
#pragma once

// A document cache for the pictures: cloud categories with documents not yet downloaded, local
// categories two levels deep with files made in a folder (one of them missing).

#include "data/CloudDocument.h"
#include "data/DocumentConf.h"
#include "foundation/FileUtils.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace pictures {

// The returned reference points at the heap object the unique_ptr owns, so it stays valid when
// SubCates later grows; callers use it to add documents and deeper categories.
inline DocumentCate& AddSampleCategory(DocumentCate& parent, int id, std::u16string name) {
    auto category = std::make_unique<DocumentCate>();
    category->Id = id;
    category->Name = std::move(name);
    category->Type = parent.Type;
    category->Cloud = parent.Cloud;
    category->ParentId = parent.Id;
    parent.SubCates.push_back(std::move(category));
    return *parent.SubCates.back();
}

inline void AddSampleCloudDocument(DocumentCate& category, int mediaId, const std::string& title,
                                   const std::string& object, int type) {
    FileRow row;
    row.mediaId = mediaId;
    row.mediaType = type;
    row.title = title;
    row.objectName = object;
    row.categoryId = category.Id;
    // The row holds only fields a database record would have, and MakeCloudDocumentInfo builds the
    // document from it.
    auto document = std::make_unique<DocumentInfo>(MakeCloudDocumentInfo(row));
    // As the cache loader reads it back from the database.
    document->DetectFileType();
    category.Documents.push_back(std::move(document));
}

inline void AddSampleLocalDocument(DocumentCate& category, const std::filesystem::path& folder,
                                   const std::string& name, bool present) {
    // u8path reads the name as UTF-8, which the non-ASCII sample names need.
    const std::filesystem::path file = folder / std::filesystem::u8path(name);
    // An absent file is simply not written, but its DocumentInfo is still added, so the list holds
    // an entry whose file is missing.
    if (present) {
        std::ofstream(file, std::ios::binary) << "sample " << name;
    }
    // FromPath works from the path alone, so the category id is set afterwards.
    auto document = std::make_unique<DocumentInfo>(DocumentInfo::FromPath(FromFsPath(file), u""));
    document->CategoryId = category.Id;
    category.Documents.push_back(std::move(document));
}

inline void BuildSampleDocuments(DocumentConf& documents, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // Clearing first makes Roots[0] the cloud root and Roots[1] the local one, as the indexing
    // below assumes.
    DocumentConf::ClearTree(documents.Roots);
    for (const bool cloud : {true, false}) {
        auto root = std::make_unique<DocumentCate>();
        root->Name = cloud ? u"云文档" : u"本地文档";
        root->Type = cloud ? 1 : 2;
        root->Cloud = cloud;
        documents.Roots.push_back(std::move(root));
    }
    DocumentCate& manuals = AddSampleCategory(*documents.Roots[0], 40, u"产品手册");
    AddSampleCloudDocument(manuals, 501, "智能音箱使用说明书", "cloud/manual.pdf", 5);
    AddSampleCloudDocument(manuals, 502, "2024 年春季新品报价单", "cloud/price.xlsx", 3);
    DocumentCate& events = AddSampleCategory(*documents.Roots[0], 41, u"活动资料");
    AddSampleCloudDocument(events, 503, "618 活动规则", "cloud/rules.docx", 2);
    AddSampleCloudDocument(events, 504, "开箱视频", "cloud/unboxing.mp4", 8);
    DocumentCate& contracts = AddSampleCategory(*documents.Roots[1], 1, u"合同");
    AddSampleLocalDocument(contracts, folder, "采购合同 2024.docx", true);
    AddSampleLocalDocument(contracts, folder, "销售合同（旧版）.pdf", false);
    // Templates hangs under contracts, giving the local tree its second level.
    DocumentCate& templates = AddSampleCategory(contracts, 2, u"模板");
    AddSampleLocalDocument(templates, folder, "合同模板.docx", true);
    DocumentCate& training = AddSampleCategory(*documents.Roots[1], 3, u"培训资料");
    AddSampleLocalDocument(training, folder, "新人培训.pptx", true);
    AddSampleLocalDocument(training, folder, "售后话术汇总.txt", true);
    AddSampleLocalDocument(training, folder, "资料包.zip", true);
}

} // namespace pictures
