// The ids of the program's resources (travoxa.rc) and of the menu's commands.
#pragma once

#define kIconId 1
#define kMenuId 100
#define kAcceleratorsId 101

#define kOpenCommand 200
#define kChooseFolderCommand 201
#define kQuitCommand 202
#define kAboutCommand 203
#define kStartCommand 204
