/*
 * Moves image bytes between the tests and a controller's working directory. Files go to commands
 * by bare name, and both writing and reading back resolve that name through the controller's
 * directory. A component search or upload that fails records a test failure and returns empty
 * bytes, so the calling test keeps running and must cope with an empty result.
 */
#include "tests/e2e_fw/FwE2e.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"

namespace fwe2e {

std::string put(const Controller& c, const std::string& name, const fwtest::Bytes& bytes)
{
    fwtest::writeFile(c.system().dir().file(name), bytes);
    return name;
}

std::string description(const Run& r) { return r.status.value("Description", std::string()); }

fwtest::Bytes componentOf(const fwtest::Bytes& image, const char* kind)
{
    uint32_t wanted;
    // Four characters are always copied, so a shorter kind must be padded, as in "APP ".
    std::memcpy(&wanted, kind, 4);
    // The bound keeps 256 bytes readable from each candidate position, which covers the header
    // fields read below.
    for (size_t at = 0; at + 256 <= image.size(); ++at) {
        if (fwimage::le32(image.data() + at) != MPI3_CI_SIGNATURE0 ||
            fwimage::le32(image.data() + at + offsetof(Mpi3ComponentImageHeader, Signature1)) != wanted)
            continue;
        const uint32_t size = fwimage::le32(image.data() + at + offsetof(Mpi3ComponentImageHeader, FlashSize));
        // A match whose FlashSize runs past the end of the image is passed over and the search
        // goes on.
        if (size <= image.size() - at)
            return fwtest::Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + size));
    }
    ADD_FAILURE() << "no " << kind << " component";
    return {};
}

fwtest::Bytes upload(const Controller& c, int type, int location)
{
    const std::string name = "upload-" + std::to_string(type) + "-" + std::to_string(location) + ".bin";
    const Run r = c.run("/c0 get component type=" + std::to_string(type) + " location=" + std::to_string(location) +
                        " file=" + name);
    if (r.exitCode != 0 || description(r) != "Component Image Upload Successful.") {
        ADD_FAILURE() << "upload of type " << type << ": " << r.out;
        return {};
    }
    return fwtest::readFile(c.system().dir().file(name));
}

}  // namespace fwe2e
