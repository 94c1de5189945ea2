// The composite characters' services that the client shell uses.
#pragma once

// Loads the composite data (archive file 13290); frees it.
void CompositeLoadData();
void CompositeShutdown();
