#pragma once

#include "data/DocumentConf.h"
#include "service/EntityRecords.h"

// The document record of a cloud document as the service lists it: its stored row, and where its
// local copy lives ("faqdata\cloudfile\" [+ MD5 name of the category id + "\"] + a name made from
// the title through the one sanitiser, with the object's extension).
DocumentInfo MakeCloudDocumentInfo(const FileRow& row);
