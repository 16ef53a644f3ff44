/* ZVKBXFWC: the forwarding support library of the file-based LAN mail
 * system. Every export, by family. */
#ifndef ZVKBX_ZVKBX_H
#define ZVKBX_ZVKBX_H

#include "zvkbx/common.h"
#include "zvkbx/frame.h"
#include "zvkbx/codedfile.h"
#include "zvkbx/config.h"
#include "zvkbx/users.h"
#include "zvkbx/consign.h"
#include "zvkbx/changelog.h"
#include "zvkbx/delivery.h"
#include "zvkbx/archive.h"

#endif
