// Geometry groups as the generators read them.
#include "machining/op_group.h"

void op_group_release(OP_GROUP* group) {
  if (!group) return;
  prof_free(group->profile);
  group->profile = nullptr;
}
