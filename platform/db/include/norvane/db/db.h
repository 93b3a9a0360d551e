#pragma once
// Everything of the data engine in one include.
#include "norvane/db/bulk_load.h"
#include "norvane/db/company_files.h"
#include "norvane/db/errors.h"
#include "norvane/db/field.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/db/types.h"
