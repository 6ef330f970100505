// Tool-path entities (under construction).
#include "machining/tp_entity.h"
TP_ENTITY* tpe_new(int, void*) { return nullptr; }
void tpe_free(TP_ENTITY*) {  }
void tpe_free_v(void*) {  }
const char* tpe_name(int) { return nullptr; }
DML_LIST* tp_list_new() { return nullptr; }
DML_LIST* tp_lists_new() { return nullptr; }
int tp_list_append(DML_LIST*, void*) { return 0; }
void tp_list_free(DML_LIST*) {  }
void tp_lists_free(DML_LIST*) {  }
TP_OP_COPY* tp_data_copy(const TP_DATA*) { return nullptr; }
void tp_data_copy_free(TP_OP_COPY*) {  }
TP_PATH* tp_path_new(TP_OP_COPY*, DML_LIST*, int) { return nullptr; }
void tp_path_free(TP_PATH*) {  }
void tp_path_free_v(void*) {  }
int tp_path_set_visible(TP_PATH*, int, int) { return 0; }
int tp_path_is_visible(const TP_PATH*, int) { return 0; }
const char* tp_path_name(const TP_PATH*) { return nullptr; }
void tp_context_init(const TP_DATA*, TP_CONTEXT*) {  }
TP_ENTITY* tpe_new_start(const PT3*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_linear2(const PT2*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_linear3(const PT3*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_feed_to(const MOT_LINE*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_rapid2(const PT2*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_rapid3(const PT3*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_rapid_z(double, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_rapid_to(const MOT_LINE*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_plunge(double, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_plunge_at(const MOT_POINT*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_rplunge(double, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_ramp_to(const MOT_LINE*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_tplunge_to(const MOT_LINE*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_retract(TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_retract_at(const MOT_POINT*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_retract_to(const MOT_LINE*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_arc(const CURVE2*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_arc3(const CURVE3*, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_nmtype(const PT3*, double, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_select_tool(const TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_spindle(int, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_auxillary(int, int, TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_linear_feed(const TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_plunge_feed(const TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_spindle_speed(const TP_CONTEXT*) { return nullptr; }
TP_ENTITY* tpe_new_dwell(double) { return nullptr; }
int tp_add_linear3d(const PT3*, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_linear(const PT2*, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_arc(const CURVE3*, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_rapid(const PT2*, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_approach(double, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_retract(DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_plunge(double, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_rapid_z(double, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_add_dwell(double, DML_LIST*, TP_CONTEXT*) { return 0; }
int tp_begin_operation(DML_LIST*, const PT2*, TP_CONTEXT*) { return 0; }
int tp_rapid_plunge(DML_LIST*, TP_CONTEXT*) { return 0; }
int tpe_position(const TP_ENTITY*, PT3*) { return 0; }
int tp_dump(const char*, const DML_LIST*) { return 0; }
