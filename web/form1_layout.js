// The main window's stored layout, one row a line, as ui/form1_layout.h holds it.
// Written from that table: form1_layout_script_test fails when the two differ and prints
// this file's text anew.
"use strict";

globalThis.CECALC_FORM1_LAYOUT = [
  {"name": "Form1", "kind": "window", "left": 224, "top": 174, "width": 696, "height": 480, "caption": "碳当量计算公式系列", "tabOrder": -1, "font": {"name": "MS Sans Serif", "height": -11, "bold": false, "charset": 1, "color": "clWindowText"}, "color": "clBtnFace", "layout": "top"},
  {"name": "Label1", "kind": "label", "left": 200, "top": 0, "width": 257, "height": 65, "caption": "  碳当量计算计算公式合集", "tabOrder": -1, "font": {"name": "华文仿宋", "height": -20, "bold": true, "charset": 0, "color": "clWindowFrame"}, "color": "clGradientActiveCaption", "layout": "center"},
  {"name": "Label2", "kind": "label", "left": 88, "top": 96, "width": 153, "height": 13, "caption": "请输入钢种化学成分%", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label3", "kind": "label", "left": 64, "top": 168, "width": 25, "height": 13, "caption": "C", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label4", "kind": "label", "left": 120, "top": 168, "width": 32, "height": 13, "caption": "Mn", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label5", "kind": "label", "left": 184, "top": 168, "width": 9, "height": 13, "caption": "Si", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label6", "kind": "label", "left": 256, "top": 168, "width": 10, "height": 13, "caption": "Ni", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label7", "kind": "label", "left": 320, "top": 168, "width": 10, "height": 13, "caption": "Cr", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label8", "kind": "label", "left": 392, "top": 168, "width": 15, "height": 13, "caption": "Mo", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label9", "kind": "label", "left": 56, "top": 224, "width": 7, "height": 13, "caption": "V", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label10", "kind": "label", "left": 120, "top": 224, "width": 13, "height": 13, "caption": "Cu", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label11", "kind": "label", "left": 184, "top": 224, "width": 7, "height": 13, "caption": "B", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label12", "kind": "label", "left": 256, "top": 224, "width": 14, "height": 13, "caption": "Nb", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label13", "kind": "label", "left": 328, "top": 224, "width": 7, "height": 13, "caption": "P", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Label14", "kind": "label", "left": 392, "top": 224, "width": 13, "height": 13, "caption": "Co", "tabOrder": -1, "font": null, "color": null, "layout": "top"},
  {"name": "Edit1", "kind": "edit", "left": 48, "top": 192, "width": 41, "height": 19, "caption": "", "tabOrder": 0, "font": null, "color": null, "layout": "top"},
  {"name": "Edit2", "kind": "edit", "left": 104, "top": 192, "width": 49, "height": 19, "caption": "", "tabOrder": 1, "font": null, "color": null, "layout": "top"},
  {"name": "Edit3", "kind": "edit", "left": 176, "top": 192, "width": 49, "height": 19, "caption": "", "tabOrder": 2, "font": null, "color": null, "layout": "top"},
  {"name": "Edit4", "kind": "edit", "left": 248, "top": 192, "width": 41, "height": 19, "caption": "", "tabOrder": 3, "font": null, "color": null, "layout": "top"},
  {"name": "Edit5", "kind": "edit", "left": 304, "top": 192, "width": 49, "height": 19, "caption": "", "tabOrder": 4, "font": null, "color": null, "layout": "top"},
  {"name": "Edit6", "kind": "edit", "left": 376, "top": 192, "width": 57, "height": 19, "caption": "", "tabOrder": 5, "font": null, "color": null, "layout": "top"},
  {"name": "Edit7", "kind": "edit", "left": 40, "top": 248, "width": 49, "height": 19, "caption": "", "tabOrder": 6, "font": null, "color": null, "layout": "top"},
  {"name": "Edit8", "kind": "edit", "left": 104, "top": 248, "width": 49, "height": 19, "caption": "", "tabOrder": 7, "font": null, "color": null, "layout": "top"},
  {"name": "Edit9", "kind": "edit", "left": 176, "top": 248, "width": 49, "height": 19, "caption": "", "tabOrder": 8, "font": null, "color": null, "layout": "top"},
  {"name": "Edit10", "kind": "edit", "left": 248, "top": 248, "width": 49, "height": 19, "caption": "", "tabOrder": 9, "font": null, "color": null, "layout": "top"},
  {"name": "Edit11", "kind": "edit", "left": 312, "top": 248, "width": 49, "height": 19, "caption": "", "tabOrder": 10, "font": null, "color": null, "layout": "top"},
  {"name": "Edit12", "kind": "edit", "left": 376, "top": 248, "width": 57, "height": 19, "caption": "", "tabOrder": 11, "font": null, "color": null, "layout": "top"},
  {"name": "Button1", "kind": "button", "left": 136, "top": 328, "width": 75, "height": 25, "caption": "计算", "tabOrder": 12, "font": null, "color": null, "layout": "top"},
  {"name": "Button2", "kind": "button", "left": 472, "top": 328, "width": 75, "height": 25, "caption": "退出", "tabOrder": 13, "font": null, "color": null, "layout": "top"}
];
