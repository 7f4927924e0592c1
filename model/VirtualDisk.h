// The virtual-drive element: stands for one virtual drive. It owns its data
// object (through RaidElement), forwards every virtual-drive data operation
// unchanged and answers two questions over the drive-group structure.
#pragma once

#include "model/VdData.h"

// A forward declaration is enough because this header only names pointers to Spare. Code that
// looks inside a spare must include its full definition.
class Spare;

// The forwarders dereference vdDataPtr_ without testing it, so an element must have a data object
// before anything is asked of it. The create method meets this by giving null instead of an
// element when the data object is null. The forwarders cache nothing, so two calls in a row may
// give different answers if the data object has changed in between.
class VirtualDisk : public RaidElement {
public:
    // Takes the data already typed as VdData, which is what lets the forwarders below call
    // virtual-drive operations without a cast. Ownership of data goes to the element through its
    // base, so the caller must not delete it afterwards.
    VirtualDisk(VdData* data, Controller* controller);
    ~VirtualDisk() override;

    // Factory creator of type 2: null only for a null data object.
    static RaidElement* create(RaidElementData* data, Controller* controller);

    // Overrides the base's text, so code that holds just a RaidElement pointer still gets the
    // virtual drive's own description.
    std::string toString() override { return vdDataPtr_->toString(); }
    // Lends the typed data object. It stays owned by the element, so the pointer must not be
    // deleted or kept beyond the element's life.
    VdData* getVdData() const { return vdDataPtr_; }

    // Whether an array (not missing) under the spans is foreign.
    int isVdForeign(bool* foreign);
    // The hot spares dedicated to the arrays of the spans, one per drive;
    // kept once built. The list belongs to this element.
    int getDedicatedSpareList(ArrayList<Spare*>** spares);

    // ---- forwarded virtual-drive data operations ----
    int getVdInfo(json::Object& row) { return vdDataPtr_->getVdInfo(row); }
    // As with the other forwarders, the int result is the data object's own status, handed back
    // untouched. Nothing is translated or logged here, so callers must check it themselves.
    int getForeignVdInfo(json::Object& row) { return vdDataPtr_->getForeignVdInfo(row); }
    int getVdDetldInfo(json::Object& document, const char* controllerName) { return vdDataPtr_->getVdDetldInfo(document, controllerName); }
    std::string getLegend(int option) { return vdDataPtr_->getLegend(option); }
    // The name comes back as a pointer, not as a copy into a caller's buffer. The two flags are
    // separate outputs beside the status, a pattern shared by the other getters that take
    // populated and changeable.
    int getName(const char** name, bool* populated, bool* changeable) { return vdDataPtr_->getName(name, populated, changeable); }
    int getCachePolicy(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getCachePolicy(value, populated, changeable); }
    int getDiskCachePolicy(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getDiskCachePolicy(value, populated, changeable); }
    // Unlike the two cache policy getters above, this one has no populated or changeable output,
    // so the status is the sole sign of whether value can be used.
    int getCurrentWritePolicy(uint8_t* value) { return vdDataPtr_->getCurrentWritePolicy(value); }
    int getPrimaryRaidLevel(uint8_t* level) { return vdDataPtr_->getPrimaryRaidLevel(level); }
    int getRaidLevelQualifier(uint8_t* qualifier) { return vdDataPtr_->getRaidLevelQualifier(qualifier); }
    int getSecondaryRaidLevel(uint8_t* level) { return vdDataPtr_->getSecondaryRaidLevel(level); }
    int getStripSize(uint8_t* code) { return vdDataPtr_->getStripSize(code); }
    int getNumDrivesPerSpan(uint8_t* drives) { return vdDataPtr_->getNumDrivesPerSpan(drives); }
    int getSpanDepth(uint8_t* spans) { return vdDataPtr_->getSpanDepth(spans); }
    int getState(uint8_t* state) { return vdDataPtr_->getState(state); }
    int isConsistent(bool* consistent) { return vdDataPtr_->isConsistent(consistent); }
    int getNoBgi(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getNoBgi(value, populated, changeable); }
    // Hands back a pointer to bytes through progress, so the caller passes the address of its own
    // pointer and not a buffer to be filled.
    int getProgress(uint8_t** progress) { return vdDataPtr_->getProgress(progress); }
    int getSize(uint64_t* blocks) { return vdDataPtr_->getSize(blocks); }
    int getDataAndParitySize(uint64_t* dataBlocks, uint64_t* parityBlocks) { return vdDataPtr_->getDataAndParitySize(dataBlocks, parityBlocks); }
    // Passes out a pointer to a list of Span pointers. This element keeps no record of the list,
    // in contrast to the dedicated spare list, which it holds in a member of its own.
    int getSpanList(ArrayList<Span*>** spans) { return vdDataPtr_->getSpanList(spans); }
    int getUnmap(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getUnmap(value, populated, changeable); }
    int getWSUnmap(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getWSUnmap(value, populated, changeable); }
    int getStartBlock(uint64_t* block) { return vdDataPtr_->getStartBlock(block); }
    // The output comes first and the span index second, the reverse of the usual input-then-output
    // order. The index is 16 bits wide although getSpanDepth reports its number in 8 bits.
    int getNumOfBlocks(uint64_t* blocks, uint16_t spanIndex) { return vdDataPtr_->getNumOfBlocks(blocks, spanIndex); }
    int isSecured(bool* secured) { return vdDataPtr_->isSecured(secured); }
    int hasBadBlocks(bool* bad) { return vdDataPtr_->hasBadBlocks(bad); }
    // Takes a bool while getUnmap reports a uint8_t with flags, so a value that was read is
    // narrowed to true or false when it is passed back. The same holds for setWSUnmap.
    int setUnmap(bool value) { return vdDataPtr_->setUnmap(value); }
    int setWSUnmap(bool value) { return vdDataPtr_->setWSUnmap(value); }
    int setName(const char* name) { return vdDataPtr_->setName(name); }
    int setCachePolicy(uint8_t value) { return vdDataPtr_->setCachePolicy(value); }
    int setDiskCachePolicy(uint8_t value) { return vdDataPtr_->setDiskCachePolicy(value); }
    int setCurrentCachePolicy(uint8_t value) { return vdDataPtr_->setCurrentCachePolicy(value); }
    int setNoBgi(uint8_t value) { return vdDataPtr_->setNoBgi(value); }
    // This element does not remember that beginUpdate was called. A setter, addSpan or endUpdate
    // is forwarded whether or not it came first, so any required order is up to the caller and the
    // data object.
    int beginUpdate() { return vdDataPtr_->beginUpdate(); }
    int startCC() { return vdDataPtr_->startCC(); }
    int abortCC() { return vdDataPtr_->abortCC(); }
    int abortBgi() { return vdDataPtr_->abortBgi(); }
    int startLocate() { return vdDataPtr_->startLocate(); }
    int abortLocate() { return vdDataPtr_->abortLocate(); }
    int startFastInit() { return vdDataPtr_->startFastInit(); }
    int startFullInit() { return vdDataPtr_->startFullInit(); }
    int abortInit() { return vdDataPtr_->abortInit(); }
    int addSpan(Span* span) { return vdDataPtr_->addSpan(span); }
    // An advisory question: startOCE below does not ask it before forwarding. A caller that wants
    // the check must call it first and test both the status and valid. The same goes for
    // isVdValidToDelete.
    int isVdValidToStartOCE(bool* valid) { return vdDataPtr_->isVdValidToStartOCE(valid); }
    int isVdValidToDelete(bool* valid) { return vdDataPtr_->isVdValidToDelete(valid); }
    int setForeign() { return vdDataPtr_->setForeign(); }
    int secureVd() { return vdDataPtr_->secureVd(); }
    int getPowerSavePolicy(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getPowerSavePolicy(value, populated, changeable); }
    int setPowerSavePolicy(uint8_t value) { return vdDataPtr_->setPowerSavePolicy(value); }
    int suspendCC() { return vdDataPtr_->suspendCC(); }
    int resumeCC() { return vdDataPtr_->resumeCC(); }
    int suspendCurrent() { return vdDataPtr_->suspendCurrent(); }
    int resumeCurrent() { return vdDataPtr_->resumeCurrent(); }
    int suspendBgi() { return vdDataPtr_->suspendBgi(); }
    int resumeBgi() { return vdDataPtr_->resumeBgi(); }
    int suspendInit() { return vdDataPtr_->suspendInit(); }
    int resumeInit() { return vdDataPtr_->resumeInit(); }
    int getAccessPolicy(uint8_t* policy) { return vdDataPtr_->getAccessPolicy(policy); }
    int getLdParamWord42(uint8_t* value) { return vdDataPtr_->getLdParamWord42(value); }
    int getLdParamByte37(uint8_t* value) { return vdDataPtr_->getLdParamByte37(value); }
    int isInitInProgress(bool* running) { return vdDataPtr_->isInitInProgress(running); }
    int isCCInProgress(bool* running) { return vdDataPtr_->isCCInProgress(running); }
    int isBgiInProgress(bool* running) { return vdDataPtr_->isBgiInProgress(running); }
    int isEraseInProgress(bool* running) { return vdDataPtr_->isEraseInProgress(running); }
    int isOceInProgress(bool* running) { return vdDataPtr_->isOceInProgress(running); }
    int getBlockSizeOfVd(uint16_t* bytes) { return vdDataPtr_->getBlockSizeOfVd(bytes); }
    // The output is a 16-bit value and not a bool, despite the question-like name, so pass a
    // uint16_t and do not assume it is just 0 or 1.
    int isVdEmulated(uint16_t* emulation) { return vdDataPtr_->isVdEmulated(emulation); }
    int getVdCreatedDateTime(std::string& text) { return vdDataPtr_->getVdCreatedDateTime(text); }
    int getCbSize(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getCbSize(value, populated, changeable); }
    int getCbMode(uint8_t* value, bool* populated, bool* changeable) { return vdDataPtr_->getCbMode(value, populated, changeable); }
    int setCbbypass(uint8_t size, uint8_t mode) { return vdDataPtr_->setCbbypass(size, mode); }
    int getUpdatedCurrentWritePolicy(uint8_t* value) { return vdDataPtr_->getUpdatedCurrentWritePolicy(value); }
    int getVDLunInfo(json::Array& rows) { return vdDataPtr_->getVDLunInfo(rows); }
    int getVdProgInfo(json::Object& row) { return vdDataPtr_->getVdProgInfo(row); }
    int getSecureEraseInfo(fw::HeldAnswer* info) { return vdDataPtr_->getSecureEraseInfo(info); }
    int clearVdBadBlock() { return vdDataPtr_->clearVdBadBlock(); }
    int endUpdate() { return vdDataPtr_->endUpdate(); }
    // The drive list is handed on as a pointer. This element neither copies nor frees it, and does
    // not look at the drives in it.
    int startOCE(uint8_t reserved, uint8_t option, ArrayList<PhysicalDevice*>* drives, uint8_t percentage) { return vdDataPtr_->startOCE(reserved, option, drives, percentage); }
    int startSecureErase(uint8_t eraseType, uint8_t option, uint8_t patternA, uint8_t patternB) { return vdDataPtr_->startSecureErase(eraseType, option, patternA, patternB); }
    int stopSecureErase() { return vdDataPtr_->stopSecureErase(); }

private:
    // Points to the same object as the base's data pointer, so deleting it here as well would free
    // it twice. It must stay in step with the base if the data object is ever replaced.
    VdData* vdDataPtr_;                       // the base's data object, typed
    // Kept between calls so that callers share one list. A caller that deleted it or changed its
    // entries would spoil the answer for later callers.
    ArrayList<Spare*>* dedicatedSpareList_;   // owned list, spares not owned
};
