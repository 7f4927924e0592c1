// The one header the front end needs of the command processors.
#pragma once

// Fills the command-processor registry with every processor of the program,
// in registry order, on the first call; later calls do nothing.
void registerCommandProcessors();
