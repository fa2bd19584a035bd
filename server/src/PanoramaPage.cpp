#include "PanoramaPage.h"

#include "Crypto.h"

#include <array>

namespace {

std::string escape_html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Where each face file sits on the cube: face0 left, face1 right, face2 front, face3 back,
// face4 up, face5 down, as the app's viewer places them.
constexpr std::array<const char*, 6> face_transforms = {
    "rotateY(90deg)", "rotateY(-90deg)", "rotateY(0deg)", "rotateY(180deg)", "rotateX(-90deg)", "rotateX(90deg)",
};

constexpr const char* page_style = R"css(
html,body{margin:0;height:100%;overflow:hidden;background:#000;font-family:sans-serif}
#view{position:absolute;inset:0;cursor:grab;touch-action:none}
#cube{position:absolute;left:50%;top:50%;width:0;height:0;transform-style:preserve-3d}
.face{position:absolute;width:1026px;height:1026px;left:-513px;top:-513px;backface-visibility:hidden;
  -webkit-user-drag:none;user-select:none}
#title{position:absolute;left:12px;top:10px;color:#fff;text-shadow:0 0 4px #000;font-size:15px;pointer-events:none}
)css";

constexpr const char* page_script = R"js(
(function(){
  var view=document.getElementById('view'),cube=document.getElementById('cube');
  var yaw=0,pitch=0,dragging=false,lastX=0,lastY=0;
  function draw(){
    var d=view.clientHeight/2;
    view.style.perspective=d+'px';
    cube.style.transform='translateZ('+d+'px) scale('+(d/512)+') rotateX('+pitch+'deg) rotateY('+yaw+'deg)';
  }
  view.addEventListener('pointerdown',function(e){dragging=true;lastX=e.clientX;lastY=e.clientY;view.setPointerCapture(e.pointerId);});
  view.addEventListener('pointerup',function(){dragging=false;});
  view.addEventListener('pointermove',function(e){
    if(!dragging)return;
    var k=90/view.clientHeight;
    yaw+=(e.clientX-lastX)*k; pitch-=(e.clientY-lastY)*k;
    pitch=Math.max(-89,Math.min(89,pitch)); lastX=e.clientX; lastY=e.clientY; draw();
  });
  document.addEventListener('keydown',function(e){
    if(e.key==='ArrowLeft')yaw-=5; else if(e.key==='ArrowRight')yaw+=5;
    else if(e.key==='ArrowUp')pitch=Math.min(89,pitch+5); else if(e.key==='ArrowDown')pitch=Math.max(-89,pitch-5);
    else return;
    draw();
  });
  window.addEventListener('resize',draw);
  draw();
})();
)js";

} // namespace

std::string panorama_page(const std::string& project_name, const std::string& view_name, const ViewFaces& view) {
    const std::string mime = view.extension == ".png" ? "image/png" : "image/jpeg";
    const std::string title = escape_html(project_name + " - " + view_name);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
                       title + "</title><style>" + page_style + "</style></head><body>\n<div id=\"view\"><div id=\"cube\">\n";
    for (std::size_t i = 0; i < 6; ++i) {
        page += "<img class=\"face\" alt=\"\" draggable=\"false\" style=\"transform:" + std::string(face_transforms[i]) +
                " translateZ(-512px)\" src=\"data:" + mime + ";base64," + base64(view.faces[i]) + "\">\n";
    }
    page += "</div></div><div id=\"title\">" + title + "</div>\n<script>" + std::string(page_script) + "</script></body></html>\n";
    return page;
}
