// The map stand-in's script for tests.
#pragma once

// Whether MapCreate fails (false at start).
void MapStandInSetCreateFails(bool fails);
