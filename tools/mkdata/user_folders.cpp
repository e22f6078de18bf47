// The user folders of the sample tree: the log folder (the program never
// creates it, and without it nothing is logged) and the config home.
#include "tools/mkdata/producer.h"

namespace {

bool MakeUserFolders(mkdata::Context& ctx) {
  return ctx.MakeDirs(ctx.documents_dir() + "/Hollowick/OrvexVS/LOG") && ctx.MakeDirs(ctx.config_dir()) &&
         ctx.MakeDirs(ctx.install_dir());
}

}  // namespace

ORVEX_MKDATA_PRODUCER("user-folders", 0, MakeUserFolders);
