/*
 * Constructors for a chart row and its labelled bars; a row starts without bars.
 */
#include "resource.h"

#include <utility>

Resource::JobExe::JobExe(int id, std::string lbl, int s, int e) : jobID(id), label(std::move(lbl)), startT(s), endT(e) {}

Resource::Resource(std::string label, int iD, int pos, double h)
    : name(std::move(label)), id(iD), position(pos), height(h) {}
