#pragma once

// Everything a window's design needs.
#include "application.h"
#include "control.h"
#include "errors.h"
#include "lists.h"
#include "menu.h"
#include "rich_text_box.h"
#include "timer.h"
#include "window.h"
