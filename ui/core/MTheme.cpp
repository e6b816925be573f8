/*
 * One shared MTheme, built on the first Theme() call and returned by reference.
 */
#include "ui/core/MTheme.h"

MTheme& Theme() {
    static MTheme theme;
    return theme;
}
