// Writes the template account database (users/faq.edb of the program folder): the category and
// reply tables in their first form, keyed with the database passphrase setting, so that the first
// opening of an account runs every upgrade step and its imports.
#include "data/DatabaseSchema.h"
#include "foundation/AppSettings.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <path of faq.edb>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!schema::CreateTemplateDatabase(argv[1], AppSettings::Get(settings::kDatabaseKey), error)) {
        std::fprintf(stderr, "cannot make %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
