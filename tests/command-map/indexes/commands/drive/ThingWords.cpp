// A text of its own under the name of a header's message constant: the
// header's message is not named here.
namespace {

const char kMsgNoThingDrive[] = "No thing drive here.";

}  // namespace

const char* thingWords() { return kMsgNoThingDrive; }
