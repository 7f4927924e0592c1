// Writes a firmware image file for the benchmarks and the fuzz seeds:
//   make_fw_image package <file>      APP, FMC, BSP, BIOS and a manifest in a PLDM
//                                     package for the fixtures' controller
//   make_fw_image run <file>          one APP component
//   make_fw_image signed <file> <pem> two signed components and the public key
#include <cstdio>
#include <string>

#include "tests/fw/FwImages.h"

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "package") {
        fwtest::writeFile(argv[2], fwtest::standardPackage());
    } else if (mode == "run") {
        fwtest::writeFile(argv[2], fwtest::component("APP ", "8.12.2.0-00000-00001", 256));
    } else if (mode == "signed" && argc > 3) {
        fwtest::RsaKey key;
        fwtest::Bytes a = fwtest::component("APP ", "8.12.2.0-00000-00001", 256);
        fwtest::Bytes b = fwtest::component("FMC ", "8.12.2.0-00000-00001", 256);
        fwtest::sign(a, key);
        fwtest::sign(b, key);
        fwtest::writeFile(argv[2], fwtest::run({a, b}));
        key.writePublicPem(argv[3]);
    } else {
        std::fprintf(stderr, "usage: make_fw_image package|run <file> | signed <file> <pem>\n");
        return 2;
    }
    return 0;
}
