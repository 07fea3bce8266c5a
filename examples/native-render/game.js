// A game that draws through the native display list: one node per sprite, only positions and
// angles sent each frame. Bitmaps with alpha, a tint, a rotation, a scroll rectangle, a tiled
// background and a nine-slice frame.
(function () {
    var nr = window.vesko_native;
    if (!nr || !nr.NativeDisplayObject) {
        console.error("native-render: the native renderer is off");
        return;
    }
    var TYPES = nr.NativeDisplayObject.TYPES;
    var width = window.innerWidth, height = window.innerHeight;
    // The game's canvas, as engines make it: added to the page, then sized to the screen's
    // pixels. The display list draws in its pixels; the stage scales game units to them.
    var ratio = window.devicePixelRatio || 1;
    var canvas = document.createElement("canvas");
    document.body.appendChild(canvas);
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";

    function load(src, done) {
        var img = new Image();
        img.onload = function () { done(img); };
        img.onerror = function () { console.error("native-render: cannot load " + src); };
        img.src = src;
    }

    // One bitmap data per image, shared by every sprite that shows it: one texture, and the
    // sprites' draws merge. (Bitmap data made per sprite from the same Image are shared too.)
    function bitmapDataOf(img) {
        if (!img.bitmapData)
            img.bitmapData = { source: img };
        return img.bitmapData;
    }

    function texture(img, w, h, grid) {
        return { bitmapData: bitmapDataOf(img), bitmapX: 0, bitmapY: 0, bitmapWidth: w, bitmapHeight: h,
            offsetX: 0, offsetY: 0, textureWidth: w, textureHeight: h, sourceWidth: w, sourceHeight: h,
            rotated: 0, scale9Grid: grid || null };
    }

    load("tiles.png", function (tiles) {
        load("ball.png", function (ball) {
            nr.nrResize(canvas.width, canvas.height);
            var root = new nr.NativeDisplayObject(TYPES.stage);
            var stage = new nr.NativeDisplayObject(TYPES.container);
            stage.setScaleX(ratio).setScaleY(ratio);
            root.addChild(stage);

            var background = new nr.NativeDisplayObject(TYPES.bitmap);
            background.setTexture(texture(tiles, 32, 32));
            background.setBitmapFillMode(1).setWidth(width).setHeight(height).setAlpha(0.5);
            stage.addChild(background);

            var frame = new nr.NativeDisplayObject(TYPES.bitmap);
            frame.setTexture(texture(tiles, 32, 32, { x: 8, y: 8, width: 16, height: 16 }));
            frame.setX(20).setY(20).setWidth(width - 40).setHeight(60);
            stage.addChild(frame);

            var balls = [];
            for (var i = 0; i < 12; i++) {
                var node = new nr.NativeDisplayObject(TYPES.bitmap);
                node.setTexture(texture(ball, 32, 32));
                node.setAnchorOffsetX(16).setAnchorOffsetY(16);
                node.setAlpha(0.4 + 0.05 * i);
                if (i % 4 === 1)
                    node.setTint(0x40ff40);
                stage.addChild(node);
                balls.push(node);
            }

            var window_ = new nr.NativeDisplayObject(TYPES.container);
            window_.setX(width - 140).setY(height - 140).setScrollRect(0, 0, 120, 120);
            stage.addChild(window_);
            var big = new nr.NativeDisplayObject(TYPES.bitmap);
            big.setTexture(texture(ball, 32, 32));
            big.setScaleX(6).setScaleY(6);
            window_.addChild(big);

            var t = 0;
            function step() {
                t += 1 / 60;
                for (var i = 0; i < balls.length; i++) {
                    var a = t + i / balls.length * Math.PI * 2;
                    balls[i].setX(width / 2 + Math.cos(a) * width * 0.3).setY(height / 2 + Math.sin(a) * height * 0.3);
                    balls[i].setRotation((t * 90 + i * 30) % 360);
                }
                big.setX(-40 + Math.sin(t) * 30);
                nr._webgame.nrWriter().flush();
                nr.nrRender();
                requestAnimationFrame(step);
            }
            console.log("native-render: " + (balls.length + 4) + " nodes on the stage");
            requestAnimationFrame(step);
        });
    });
})();
