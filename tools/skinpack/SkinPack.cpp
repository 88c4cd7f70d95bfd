// The build's skin packer: zips a skin folder and enciphers it as the skin archive.
//   skinpack <skin folder> <archive>

#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skinpack <skin folder> <archive>\n");
        return 2;
    }
    if (!PackSkinArchive(Utf8ToUtf16(argv[1]), Utf8ToUtf16(argv[2]))) {
        std::fprintf(stderr, "skinpack: cannot pack %s into %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
