// The facade's commands hand their name to the logging run.
uint32_t VantorumFacade::getThing(uint32_t ctrlId)
{
    FacadeCmd c(kThingOpcode);
    return c.run(ctrlId, "VantorumFacade::getThing");
}
