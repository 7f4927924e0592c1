// The views of "/cx/ex/sx show" that read the drives' own pages.
#include "commands/drive/DriveViews.h"

#include "output/Resource.h"

namespace {
int notYet(DriveView& view) { return view.sink.endCommand(-1, catalogueMessage(0x902)); }
}  // namespace

bool showSmartRaw(DriveView& view, int* rc) { return *rc = notYet(view), true; }
bool showSmartInformation(DriveView& view, int* rc) { return *rc = notYet(view), true; }
