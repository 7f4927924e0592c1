// The facade's commands hand their name to the logging run.
uint32_t VantorumFacade::getThing(uint32_t ctrlId)
{
    FacadeCmd c(kThingOpcode);
    return c.run(ctrlId, "VantorumFacade::getThing");
}

// Every request passes here.
uint32_t VantorumFacade::fireThing(uint32_t ctrlId)
{
    debugLog(1, "CLI8 : VantorumFacade::fireThing Entering\n");
    return 0;
}
