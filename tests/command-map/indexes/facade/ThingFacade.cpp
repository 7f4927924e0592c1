// The facade's commands hand their name to the logging run.
uint32_t VantorumFacade::getThing(uint32_t ctrlId)
{
    FacadeCmd c(kThingOpcode);
    return c.run(ctrlId, "VantorumFacade::getThing");
}

// A read in two steps logs the same lines from a helper.
uint32_t readThingTwice(uint32_t ctrlId, const char* name)
{
    debugLog(3, "%s DCMD OpCode: 0x%X", name, kThingOpcode);
    debugLog(3, "%s Exiting with retCode:0x%x", name, 0);
    return 0;
}

// Every request passes here.
uint32_t VantorumFacade::fireThing(uint32_t ctrlId)
{
    debugLog(1, "CLI8 : VantorumFacade::fireThing Entering\n");
    return 0;
}
