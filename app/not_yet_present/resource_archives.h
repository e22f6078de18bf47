// The two resource archives beside the program.
#pragma once

// Opens both archives and reads their directories; 1 or 0.
int OpenResourceArchives();
